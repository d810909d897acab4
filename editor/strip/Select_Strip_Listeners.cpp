/*
 * Turns pointer gestures on the strip into changes of the shared layout and of this editor's
 * selection. One listener keeps the gap found at the last pointer move, and a plain double-click
 * there adds or removes a line break. The other turns a wheel event into one step, of the row
 * offset or, with shift, of the shown instance. The lists touched here are read and changed under
 * the registry's lock, and a change ends by flagging or refreshing the editors.
 */
#include "editor/strip/Select_Strip.h"

#include <algorithm>
#include <cmath>

#include "editor/Editor_Children.h"
#include "editor/PluginEditor.h"
#include "editor/strip/Select_Strip_Lookups.h"
#include "processor/PluginProcessor.h"
#include "processor/Processor_Info.h"

// The listeners on the strip's hit area: line breaks by double-click in a
// gap, and the wheel.

using namespace Select_Strip;

void Select_Button_New_Line_Mouse_Listener::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (&children.editor).position;
    hovered_button_index = children.get_mouse_over_button_index (p.x, p.y);
    auto& cm = *children.communication_module;
    const juce::ScopedLock sl (cm.lock);
    hovered_gap_is_new_line = list_contains (line_breaks_in_force (cm), hovered_button_index);
}

void Select_Button_New_Line_Mouse_Listener::mouseEnter (const juce::MouseEvent&)
{
    children.show_hint (hint);
}

void Select_Button_New_Line_Mouse_Listener::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! Mouse_Mode::is_plain_press (e))
        return;
    auto& cm = *children.communication_module;
    const juce::ScopedLock sl (cm.lock);
    // The gap comes from the last mouseMove, not from this event. Gap 0 lies before the first
    // button and cannot break a line, so with 5 instances only 1 to 4 pass.
    const int g = hovered_button_index;
    if (g <= 0 || g >= (int) cm.instances.size())
        return;
    auto& lines = line_breaks_in_force (cm);
    if (list_contains (lines, g))
        lines.erase (std::remove (lines.begin(), lines.end(), g), lines.end());
    else
        lines.push_back (g);
    // Kept in step here because the pointer may not move after the click, and the painter reads
    // this flag for its second arrow.
    hovered_gap_is_new_line = list_contains (lines, g);
    flag_update_on_every_editor (cm);
}

//==============================================================================
void Select_Button_Scroll_Mouse_Listener::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A sideways scroll is no step.
    if (wheel.deltaY == 0.0f)
        return;
    if (e.mods.isShiftDown())
        step_shown_instance (wheel.deltaY);
    else
        scroll_rows (wheel.deltaY);
}

void Select_Button_Scroll_Mouse_Listener::step_shown_instance (float delta_y)
{
    auto& cm = *children.communication_module;
    auto& sel = children.sel_inds;
    if (sel.size() != 1)
        return;
    const int shown = sel.front().instance_index;
    int next = -1;
    {
        const juce::ScopedLock sl (cm.lock);
        const int n = (int) cm.button_order.size();
        const int P = position_of (cm, shown);
        if (n == 0 || P < 0)
            return;
        // Wheel down goes to the next position and the ends wrap: with 4 buttons, 3 goes to 0, and
        // wheel up takes 0 to 3.
        int Q = delta_y < 0.0f ? P + 1 : P - 1;
        if (Q < 0)
            Q = n - 1;
        else if (Q > n - 1)
            Q = 0;
        next = instance_at (cm, Q);
    }
    if (next >= 0 && next != shown)
    {
        // Set while the selection still names the old instance, since the next line changes the
        // entry.
        children.shown_info().parameters_changed.store (true);
        sel.front().instance_index = next;
        children.track_select_callback();
    }
    refresh_after_click (children);
}

void Select_Button_Scroll_Mouse_Listener::scroll_rows (float delta_y)
{
    auto& cm = *children.communication_module;
    const float v = cm.select_buttons_scroll_y;
    int rows = 0;
    {
        const juce::ScopedLock sl (cm.lock);
        rows = (int) cm.row_first_buttons.size();
    }
    // Whole rows, until the last row is the last visible one.
    const float lowest = (float) (VISIBLE_ROWS - std::max (rows, VISIBLE_ROWS)) * ROW_PITCH;
    // The offset is 0 at the top and negative further down. Two rows more than fit give a lowest
    // of -2 * ROW_PITCH; when all rows fit, both limits are 0.
    const float next = juce::jlimit (lowest, 0.0f, delta_y < 0.0f ? v - ROW_PITCH : v + ROW_PITCH);
    cm.select_buttons_scroll_y = next;
    if (std::abs (next - v) > 0.1f)
    {
        // Every open editor draws the shared offset: its hit areas follow.
        std::vector<Editor_Children*> editors;
        {
            const juce::ScopedLock sl (cm.lock);
            editors = cm.editors;
        }
        for (auto* hub : editors)
            place_select_buttons (hub->editor);
        children.notify();
    }
}
