#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <type_traits>
#include <vector>

#include "editor/balloons/Parameter_Panel_Info.h"

class Editor_Children;
struct Processor_Info;
struct Selected_Index;
struct EQ_Band_Record;

// What a pad drives: both axes (frequency across; gain up, or Q for a band
// without gain), or one of gain, frequency and Q.
enum class EQ_Slider_Type : int
{
    two_d = 0,
    gain = 1,
    freq = 2,
    q = 3
};

//==============================================================================
// Which equaliser a band widget edits: its IDs, records, selected band and
// balloon records. Every read is of the shown instance.

// One of the two six-band main equalisers ("eqtop", "eqbot").
struct EQ_Param_Handler
{
    EQ_Param_Handler (int module, Editor_Children& hub) noexcept;

    int module_index;
    Editor_Children& children;

    static constexpr int num_bands = 6;
    static constexpr bool side_chain = false;

    // "eqtop" + (band + 1) + word.
    juce::String id (int band, const char* word) const;
    EQ_Band_Record& record (Processor_Info& info, int band) const;
    // The shown instance's selected band, limited to 0..5.
    int selected_band() const;
    void select_band (int band) const;
    // Shelves and the bell have gain; cuts have none.
    bool has_gain (int band) const;
    static bool has_q (int) noexcept { return true; }
    Parameter_Panel_Info* freq_info() const;
    Parameter_Panel_Info* gain_info() const;
    Parameter_Panel_Info* q_info() const;

    // Shape by code, limited to 0..6 before it is sent.
    void change_shape (int band, int shape) const;
    // The band's "listen" on every linked instance.
    void solo_band (int band, bool on) const;
};

// The three-band side-chain equalisers of the compressor and the gate: low
// cut, bell, high cut. Only the bell has gain and Q.
struct SC_EQ_Param_Handler_Base
{
    explicit SC_EQ_Param_Handler_Base (Editor_Children& hub) noexcept : children (hub) {}

    Editor_Children& children;

    static constexpr int num_bands = 3;
    static constexpr bool side_chain = true;

    static bool has_gain (int band) noexcept { return band == 1; }
    static bool has_q (int band) noexcept { return band == 1; }
    // No shape change and no listen parameter on a side chain.
    void change_shape (int, int) const {}
    void solo_band (int, bool) const {}
};

struct Comp_SC_EQ_Param_Handler : SC_EQ_Param_Handler_Base
{
    explicit Comp_SC_EQ_Param_Handler (Editor_Children& hub) noexcept : SC_EQ_Param_Handler_Base (hub) {}

    // "compsc_eq" + (band + 1) + word.
    juce::String id (int band, const char* word) const;
    EQ_Band_Record& record (Processor_Info& info, int band) const;
    int selected_band() const;
    void select_band (int band) const;
    // The hub's records: [0] frequency, [1] gain, [2] Q.
    Parameter_Panel_Info* freq_info() const;
    Parameter_Panel_Info* gain_info() const;
    Parameter_Panel_Info* q_info() const;
};

struct Gate_SC_EQ_Param_Handler : SC_EQ_Param_Handler_Base
{
    explicit Gate_SC_EQ_Param_Handler (Editor_Children& hub) noexcept : SC_EQ_Param_Handler_Base (hub) {}

    // "gatesc_eq" + (band + 1) + word.
    juce::String id (int band, const char* word) const;
    EQ_Band_Record& record (Processor_Info& info, int band) const;
    int selected_band() const;
    void select_band (int band) const;
    Parameter_Panel_Info* freq_info() const;
    Parameter_Panel_Info* gain_info() const;
    Parameter_Panel_Info* q_info() const;
};

//==============================================================================
// The band operations the widgets call, each on every linked instance through
// the hub. Frequency drags never mirror an inverted link; gain and Q drags do.
// Q operations of a band without Q do nothing.
template <typename H>
class EQ_Functions
{
public:
    EQ_Functions (Editor_Children& hub, const H& h) : children (hub), handler (h) {}

    Editor_Children& children;
    H handler;

    void set_enabled (int band, bool on);
    void start_change_freq (int band);
    void change_freq (int band, float delta);
    void end_change_freq (int band);
    void start_change_gain (int band);
    void change_gain (int band, float delta);
    void end_change_gain (int band);
    void start_change_q (int band);
    void change_q (int band, float delta);
    void end_change_q (int band);
    // Every linked instance gets the shown instance's Q plus the delta.
    void change_q_complete (int band, float delta);
    void reset_restore_q (int band);
    void reset_restore_gain (int band);
};

//==============================================================================
// A right-button press that listens to a band: it soloed the linked host
// tracks (unless the shown one already was) and holds a frequency drag. A
// release that never comes - the widget, its panel or the editor destroyed,
// or the shown instance changed meanwhile - must not leave the band
// listening, the tracks soloed or the pointer hidden; the press undoes all
// of it on the instances it began on.
class EQ_Listen_Press : private juce::Timer
{
public:
    explicit EQ_Listen_Press (Editor_Children& hub);
    ~EQ_Listen_Press() override;

    // Remembers the selection and the shown instance; solos the host tracks
    // unless the shown track is soloed. Returns whether it soloed.
    bool begin (juce::Component& widget, const juce::String& freq_id, const juce::String& listen_id);
    // The normal release: unsolos what `begin` soloed (the widget ends the
    // drag and the listen itself).
    void finish();
    // The release will not come while the editor stays: ends the frequency
    // drag where it began, sets listen back to 0, unsolos and shows the
    // pointer where the press began.
    void abandon();
    // The same as the widget goes with the editor, whose close ends every
    // open drag itself.
    void abandon_at_close();
    // Abandons the press when the shown instance is no longer the one it
    // began on; true while the press is still live.
    bool still_live();

    bool is_active() const noexcept { return active; }

private:
    void timerCallback() override { still_live(); }
    void undo (bool end_drag);
    void unsolo();

    Editor_Children& children;
    juce::Component* widget = nullptr;
    bool active = false;
    int shown_instance = -1;
    juce::String freq_id, listen_id;
    std::vector<Selected_Index> selection;
    std::vector<int> soloed;
};

//==============================================================================
// Points the balloons at the shown instance's selected band for a pad kind.
template <typename H>
void update_eq_fukidashi (Editor_Children& hub, const H& handler, EQ_Slider_Type kind);

//==============================================================================
// The pads: the two-dimensional pad of the selected band, its gain,
// frequency and Q strips, and (main EQ) the value boxes beside the selected
// band's handle. Transparent hit areas; their panel draws them.
template <typename H>
class EQXYPad : public juce::Component
{
public:
    // Records left null are the handler's (the hub's records of its EQ).
    EQXYPad (Editor_Children& hub, const H& handler, EQ_Slider_Type kind, int band_index,
             Parameter_Panel_Info* freq_info = nullptr, Parameter_Panel_Info* gain_info = nullptr,
             Parameter_Panel_Info* q_info = nullptr);

    // A main EQ pad of module 0 or 1.
    template <typename HH = H, std::enable_if_t<std::is_same_v<HH, EQ_Param_Handler>, int> = 0>
    EQXYPad (Editor_Children& hub, int module_index, EQ_Slider_Type kind)
        : EQXYPad (hub, EQ_Param_Handler (module_index, hub), kind, 0)
    {
    }

    // A side-chain pad, on the compressor's or gate's records by default.
    template <typename HH = H, std::enable_if_t<! std::is_same_v<HH, EQ_Param_Handler>, int> = 0>
    EQXYPad (Editor_Children& hub, EQ_Slider_Type kind, int band_index = 0, Parameter_Panel_Info* freq_info = nullptr,
             Parameter_Panel_Info* gain_info = nullptr, Parameter_Panel_Info* q_info = nullptr)
        : EQXYPad (hub, HH (hub), kind, band_index, freq_info, gain_info, q_info)
    {
    }

    ~EQXYPad() override;

    Editor_Children& children;
    int mode = 0;
    int wheel_mode = 0;
    int band_index = 0;
    bool q_on_y = false;
    EQ_Functions<H> functions;
    H handler;
    EQ_Slider_Type kind;
    bool host_soloed = false;
    juce::String hint;
    Parameter_Panel_Info* freq_panel_info;
    Parameter_Panel_Info* gain_panel_info;
    Parameter_Panel_Info* q_panel_info;
    // The main panel's band order by frequency (null on side chains).
    int* rank_of_band = nullptr;
    int* band_of_rank = nullptr;
    bool dragged = false;
    bool was_enabled = false;
    // The owner's rectangle in editor pixels.
    juce::Rectangle<float> bounds;

    // Keeps the rectangle (editor pixels) and puts the component on its
    // nearest integers relative to the parent, whose top-left corner lies at
    // `parent_origin` in editor pixels.
    void set_float_bounds (juce::Rectangle<float> r, juce::Point<float> parent_origin = {});

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // A mouse button went down on this pad and has not come up yet. A drag
    // or release without a press seen here (the press began on a widget
    // that has gone) is not this pad's.
    bool button_held = false;
    EQ_Listen_Press listen_press;
};

//==============================================================================
// A band handle on the main EQ display: a two-dimensional pad bound to its
// own band, which it selects when the pointer enters it.
class EQ_Dot : public juce::Component
{
public:
    EQ_Dot (Editor_Children& hub, int module_index, int band_index);
    ~EQ_Dot() override;

    Editor_Children& children;
    juce::String hint;
    EQ_Functions<EQ_Param_Handler> functions;
    EQ_Param_Handler handler;
    int mode = 0;
    int wheel_mode = 0;
    bool q_on_y = false;
    bool host_soloed = false;
    int module_index;
    const int band_index;
    bool dragged = false;
    bool was_enabled = false;
    Parameter_Panel_Info* freq_panel_info;
    Parameter_Panel_Info* gain_panel_info;
    Parameter_Panel_Info* q_panel_info;
    juce::Rectangle<float> bounds;

    void set_float_bounds (juce::Rectangle<float> r, juce::Point<float> parent_origin = {});

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    bool button_held = false;
    EQ_Listen_Press listen_press;
};

//==============================================================================
// One band's selector: hovering previews the band, a click keeps it, a click
// on the band that was already selected switches it on or off.
template <typename H>
class EQ_Band_Select_Button : public juce::Component
{
public:
    EQ_Band_Select_Button (Editor_Children& hub, const H& handler, int band_index);

    // A main EQ selector of module 0 or 1.
    template <typename HH = H, std::enable_if_t<std::is_same_v<HH, EQ_Param_Handler>, int> = 0>
    EQ_Band_Select_Button (Editor_Children& hub, int module_index, int band)
        : EQ_Band_Select_Button (hub, EQ_Param_Handler (module_index, hub), band)
    {
    }

    // A side-chain selector of band 0..2.
    template <typename HH = H, std::enable_if_t<! std::is_same_v<HH, EQ_Param_Handler>, int> = 0>
    EQ_Band_Select_Button (Editor_Children& hub, int band)
        : EQ_Band_Select_Button (hub, HH (hub), band)
    {
    }

    ~EQ_Band_Select_Button() override = default;

    juce::String hint { "EQ_Band_Select_Button." };
    Editor_Children& children;
    EQ_Functions<H> functions;
    H handler;
    const int band_index;
    int band_before_hover = 0;
    bool selected_by_press = false;
    bool pressed = false;
    bool was_enabled = false;
    juce::Rectangle<float> bounds;

    void set_float_bounds (juce::Rectangle<float> r, juce::Point<float> parent_origin = {});

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    // Selects a band (main EQ: with a notify pulse) and points the balloons.
    void select (int band);
    // The press began with Ctrl, Alt or the right button: its release is
    // ignored too; so is a release whose press this button never saw.
    bool ignored_press = false;
    bool button_held = false;
};

extern template class EQ_Functions<EQ_Param_Handler>;
extern template class EQ_Functions<Comp_SC_EQ_Param_Handler>;
extern template class EQ_Functions<Gate_SC_EQ_Param_Handler>;
extern template class EQXYPad<EQ_Param_Handler>;
extern template class EQXYPad<Comp_SC_EQ_Param_Handler>;
extern template class EQXYPad<Gate_SC_EQ_Param_Handler>;
extern template class EQ_Band_Select_Button<EQ_Param_Handler>;
extern template class EQ_Band_Select_Button<Comp_SC_EQ_Param_Handler>;
extern template class EQ_Band_Select_Button<Gate_SC_EQ_Param_Handler>;
