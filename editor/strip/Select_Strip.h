#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

#include "editor/balloons/Parameter_Panel_Info.h"

class Editor_Children;
struct Selected_Index;

// The label font of the strip's track buttons at the editor scale.
juce::Font get_select_button_font (float const& s);

// An instance's track label as last measured: the layout and the paint ask
// for widths many times a frame, the text rarely changes.
struct Select_Button_Label
{
    juce::String name;
    float scale = 0.0f;
    juce::String text;
    float width = 0.0f;
};

// Strip geometry in design units.
namespace Select_Strip
{
inline constexpr float FRAME_X = 48.3f;
inline constexpr float FRAME_Y = 1453.4f;
inline constexpr float FRAME_RIGHT = 1901.9f;
inline constexpr float FRAME_BOTTOM = 1915.9f;
inline constexpr float ROW_LEFT = 69.4f;
inline constexpr float ROW_RIGHT = 1901.9f;
inline constexpr float ROW_END_MARGIN = 21.099976f;
inline constexpr float ROW_TOP = 1478.5f;
inline constexpr float ROW_PITCH = 88.40001f;
inline constexpr float BUTTON_HEIGHT = 58.7f;
inline constexpr float BUTTON_PADDING = 30.0f;
inline constexpr float BUTTON_GAP = 75.0f;
inline constexpr float LABEL_FONT_HEIGHT = 25.4f * 1.3f;
inline constexpr int VISIBLE_ROWS = 5;
inline constexpr int POINTER_ROWS = 30;
inline constexpr int COLUMNS = 32;
inline constexpr int LAYOUT_PASSES = 20;
} // namespace Select_Strip

// One track button of the instance selector strip: an invisible hit area the
// editor's paint draws. Click shows its instance, Ctrl/Alt/Shift link more,
// a plain drag re-orders, a right drag or Ctrl+right click adjusts or resets
// the instance's master out, a double-click types it.
class Select_Button : public juce::Component
{
public:
    Select_Button (Editor_Children& hub, int strip_position, float master_out_default);
    ~Select_Button() override;

    Editor_Children& children;
    juce::String master_out_id { "master out" };
    int mode = 0;
    int button_index;
    float value_before_reset;
    int target_button_index = 0;
    int target_row = 0;
    juce::Rectangle<int> bounds_on_down;
    bool dragged = false;
    bool shift_clicked = false;
    std::vector<Selected_Index> saved_selection;
    std::vector<Selected_Index> moving_selection;
    juce::String hint { "Select track to control. Shift + Scroll: Scroll track. Ctrl/Shift: Link multiple. Alt: Invert link. Right-click: Adjust master out." };
    Parameter_Panel_Info panel_info;

    // The instance pressed, -1 once it has left the process (the registry
    // renumbers it with the two selections above).
    int pressed_instance = -1;
    // Between mouse-down and mouse-up; the strip is not rebuilt meanwhile.
    bool in_press = false;

    // Outside the strip frame (rows scrolled out of view) the pointer goes to
    // whatever lies beneath.
    bool hitTest (int x, int y) override;

    void mouseMove (const juce::MouseEvent&) override {}
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    // Keeps the wheel from reaching the editor; the scroll listener acts.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

private:
    // The press, by mode.
    void take_moving_selection_sorted();
    void add_shift_range (int clicked);
    void press_plain (int clicked, bool linked);
    void press_to_link (int clicked, bool linked);
    void press_for_master_out (int clicked);
    void reset_or_restore_master_out (int clicked);

    void drag_master_out (const juce::MouseEvent& e);
    void drag_group (const juce::MouseEvent& e);
    // Lays the moving group out in the dragged button's row, beside it.
    void gather_moving_group();

    void release_master_out();
    void release_drag();
    void release_click();
    void restore_saved_selection();

    // The drop: line breaks and buttons to their new positions.
    void drop();
    std::vector<bool> moving_positions_before_drag() const;
    void move_line_breaks();
    // Where break m goes, -1 when it goes away.
    int moved_line_break (int m, const std::vector<bool>& moving) const;
    void move_buttons();

    // The rows when the drag began: line breaks follow the buttons from there.
    std::vector<int> rows_before_drag;

    JUCE_DECLARE_NON_COPYABLE (Select_Button)
};

// Double-clicks in the strip's gaps add and remove row breaks.
class Select_Button_New_Line_Mouse_Listener : public juce::MouseListener
{
public:
    explicit Select_Button_New_Line_Mouse_Listener (Editor_Children& hub) : children (hub) {}
    ~Select_Button_New_Line_Mouse_Listener() override = default;

    Editor_Children& children;
    int hovered_button_index = 0;
    bool hovered_gap_is_new_line = false;
    juce::String hint { "Shift + Scroll: Scroll track. Double-click arrows to add/remove a new line." };

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override;
};

// The wheel over the strip scrolls its rows; with Shift it steps the shown
// instance through the strip.
class Select_Button_Scroll_Mouse_Listener : public juce::MouseListener
{
public:
    explicit Select_Button_Scroll_Mouse_Listener (Editor_Children& hub) : children (hub) {}
    ~Select_Button_Scroll_Mouse_Listener() override = default;

    Editor_Children& children;

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    // With Shift, one entry linked: the next (wheel down) or previous
    // button's instance is shown, wrapping at the ends.
    void step_shown_instance (float delta_y);
    void scroll_rows (float delta_y);
};
