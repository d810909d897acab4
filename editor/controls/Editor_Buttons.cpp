/*
 * Handles the editor's buttons and tabs that act on the host track, the strip order, the window or
 * the module chain, along with listeners for shortcuts, the wheel and resizing. State shared
 * between editors is reached through the communication module, while per-editor state such as the
 * selected module lives in the hub. Mute and solo go to the host context, not to a parameter. The
 * module tabs hold most of the logic: a press sets the mode, a drag works out a slot shift, and
 * the release alone writes the new order. Where a handler ends with notify(), its state changes
 * have been made by then.
 */
#include "editor/controls/Editor_Buttons.h"

#include <algorithm>

#include "editor/Editor_Children.h"
#include "editor/PluginEditor.h"
#include "editor/strip/Select_Strip_Lookups.h"
#include "processor/Processor_Info.h"
#include "wrapper/Presonus_Host_Context.h"

bool Presonus_Button_Mute_Handler::state (const Processor_Info& info) { return info.track_mute; }
bool Presonus_Button_Solo_Handler::state (const Processor_Info& info) { return info.track_solo; }

//==============================================================================
template <typename Handler>
Presonus_Button<Handler>::Presonus_Button (Editor_Children& hub)
    : hint (std::is_same_v<Handler, Presonus_Button_Mute_Handler>
                ? "Mute track."
                : "Solo track. Double-click: Unsolo all. Ctrl + Shift + Click anywhere: Solo/Unsolo."),
      children (hub)
{
    setPaintingIsUnclipped (true);
}

template <typename Handler>
void Presonus_Button<Handler>::mouseEnter (const juce::MouseEvent&)
{
    children.show_hint (hint);
}

template <typename Handler>
void Presonus_Button<Handler>::mouseDown (const juce::MouseEvent& e)
{
    if (Mouse_Mode::is_plain_press (e))
        toggle_presonus();
}

template <typename Handler>
void Presonus_Button<Handler>::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The presses of the double-click have already toggled the linked tracks. The clearing comes
    // last, so it decides the final state.
    if (Mouse_Mode::is_plain_press (e) && unset_all_on_double_click)
        unset_all();
}

template <typename Handler>
void Presonus_Button<Handler>::toggle_presonus()
{
    // One value is worked out from the shown track and sent to all linked ones, so mixed states
    // become equal: with the shown track off and a linked one on, both are sent 1. Instances
    // without a host context are skipped.
    const int value = Handler::state (children.shown_info()) ? 0 : 1;
    for (auto* info : children.linked_infos())
        if (auto* m = host_context_modifier (*info))
            m->setContextInfoValue (context_id, value);
}

template <typename Handler>
void Presonus_Button<Handler>::unset_all()
{
    // This walks every instance by index, not the linked ones, and passes over an index that
    // yields no info.
    const int n = children.communication_module->num_instances();
    for (int i = 0; i < n; ++i)
        if (auto* info = children.instance_info (i))
            if (auto* m = host_context_modifier (*info))
                m->setContextInfoValue (context_id, 0);
}

// The member templates are defined in this source file, so both versions are instantiated here for
// other files to link against.
template class Presonus_Button<Presonus_Button_Mute_Handler>;
template class Presonus_Button<Presonus_Button_Solo_Handler>;

//==============================================================================
namespace
{
// Exactly Ctrl and Shift among Shift, Ctrl, Alt and the right button.
bool is_ctrl_shift_only (const juce::ModifierKeys& m)
{
    return m.isShiftDown() && m.isCtrlDown() && ! m.isAltDown() && ! m.isRightButtonDown();
}
} // namespace

void Presonus_Button_By_Shortcut_Listener::mouseDown (const juce::MouseEvent& e)
{
    if (is_ctrl_shift_only (e.mods))
        children.presonus_solo_button.toggle_presonus();
}

void Presonus_Button_By_Shortcut_Listener::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (is_ctrl_shift_only (e.mods))
        children.presonus_solo_button.unset_all();
}

//==============================================================================
void Sort_Button::mouseEnter (const juce::MouseEvent&)
{
    children.show_hint (hint);
}

void Sort_Button::mouseDown (const juce::MouseEvent& e)
{
    if (! Mouse_Mode::is_plain_press (e))
        return;
    children.mouse_handler.set_press (e);

    auto& cm = *children.communication_module;
    {
        // The lock covers the order, the flag and the update request together, so code that takes
        // the same lock cannot meet a new order with the old flag.
        const juce::ScopedLock sl (cm.lock);
        if (cm.sort_buttons_by_track_order)
        {
            // Back to the user's own order, unless an instance came or went.
            if (! cm.last_button_order.empty() && cm.last_button_order.size() == cm.button_order.size())
                cm.button_order = cm.last_button_order;
        }
        else
        {
            // The user's order is saved before sorting is turned on, because switching back
            // restores it from this copy.
            cm.last_button_order = cm.button_order;
            children.order_from_last_button_index = false;
        }
        cm.sort_buttons_by_track_order = ! cm.sort_buttons_by_track_order;
        Select_Strip::flag_update_on_every_editor (cm);
    }
}

//==============================================================================
void Hint_Button::mouseEnter (const juce::MouseEvent&)
{
    children.show_hint (hint);
}

void Hint_Button::mouseDown (const juce::MouseEvent& e)
{
    if (! Mouse_Mode::is_plain_press (e))
        return;
    auto& cm = *children.communication_module;
    // The flag is flipped first, so the sizing and the notification both run with the new value.
    cm.show_hint = ! cm.show_hint;
    children.editor.set_size_limits_and_size();
    children.notify();
}

//==============================================================================
namespace
{
// Four values within 0 to 3 and no repeats must contain each module once: {2, 0, 1, 3} passes, {0,
// 0, 1, 3} fails at the second 0.
bool is_module_permutation (const int (&order)[4])
{
    bool seen[4] {};
    for (int m : order)
    {
        // The range tests come first, since m is then used as an index into seen.
        if (m < 0 || m > 3 || seen[m])
            return false;
        seen[m] = true;
    }
    return true;
}
} // namespace

Module_Button::Module_Button (Editor_Children& hub, int module, int initial_slot, const juce::String& enable_id,
                              const juce::String& output_id)
    : slot (initial_slot),
      module_index (module),
      children (hub),
      enabled_parameter_id (enable_id),
      output_parameter_id (output_id),
      output_panel_info (module_button_fukidashi.with_id (output_id))
{
    setPaintingIsUnclipped (true);
}

void Module_Button::place_balloon()
{
    // Each slot moves the tip by one SLOT_PITCH. The resize scale is not applied here, unlike in
    // the drag, which works in pixels.
    output_panel_info.move_tip_to ({ 2175.0f + (float) slot * SLOT_PITCH, 300.5f });
}

void Module_Button::mouseEnter (const juce::MouseEvent&)
{
    place_balloon();
    children.show_fukidashi (nullptr, &output_panel_info, nullptr);
    children.show_hint (hint);
}

void Module_Button::mouseExit (const juce::MouseEvent&)
{
    output_panel_info.show_linked_values = false;
}

void Module_Button::mouseDown (const juce::MouseEvent& e)
{
    mode = Mouse_Mode::of (e);
    children.mouse_handler.set_press (e);
    dragged = false;
    switch (mode)
    {
        case Mouse_Mode::ctrl_right:
            output_panel_info.show_linked_values = true;
            children.reset_restore_value_complete (output_parameter_id);
            break;
        case Mouse_Mode::right:
            output_panel_info.show_linked_values = true;
            children.mouse_handler.hide_mouse_cursor();
            // This opens a gesture that mouseUp closes, and that depends on mode staying unchanged
            // in between.
            children.start_change_y (output_parameter_id, true);
            break;
        case Mouse_Mode::plain:
            // The press position within the tab is the zero point for the drag offset.
            mouse_down_x = e.position.x;
            break;
        default:
            break;
    }
}

void Module_Button::mouseDrag (const juce::MouseEvent& e)
{
    dragged = true;
    if (mode == Mouse_Mode::right)
    {
        auto& mh = children.mouse_handler;
        const auto p = e.getScreenPosition().toFloat();
        children.change_value_y (output_parameter_id, (mh.last_mouse_position.y - p.y) * Mouse_Mode::drag_rate (e.mods), true, true);
        mh.last_mouse_position = p;
    }
    else if (mode == Mouse_Mode::plain)
    {
        const float s = children.communication_module->resize_scale;
        is_dragging = true;
        drag_offset_x = e.position.x - mouse_down_x;
        const float half = 152.4667f * s;
        // Half is added with the sign of the offset because the cast cuts towards zero, which
        // makes left and right behave alike. At scale 1 the first shift comes when the offset
        // reaches SLOT_PITCH - 152.4667, in either direction.
        const int shift = (int) ((drag_offset_x + (drag_offset_x < 0.0f ? -half : half)) / (SLOT_PITCH * s));
        // The limits keep the target within slots 0 to 3: a tab in slot 1 may shift by -1 to 2.
        slot_shift = juce::jlimit (-slot, 3 - slot, shift);
    }
}

void Module_Button::mouseUp (const juce::MouseEvent&)
{
    is_dragging = false;
    if (mode == Mouse_Mode::right)
    {
        children.mouse_handler.show_mouse_cursor (*this);
        children.mouse_handler.set_mouse_position_on_up (*this);
        children.end_change (output_parameter_id, true);
        return;
    }
    if (mode != Mouse_Mode::plain)
        return;

    auto& info = children.shown_info();
    if (! dragged)
    {
        // A click on the tab already shown toggles its module. Nothing was dragged, so there is no
        // offset or shift to reset before the return.
        if (module_index == children.selected_module_index)
        {
            bool on = false;
            switch (module_index)
            {
                case 0: on = info.eq_enabled[0]; break;
                case 1: on = info.eq_enabled[1]; break;
                case 2: on = info.comp.enabled; break;
                default: on = info.gate.enabled; break;
            }
            children.change_value_complete (enabled_parameter_id, on ? 0.0f : 1.0f);
            return;
        }
    }
    dragged = false;

    // A drag that ends without a shift counts as a click on a tab that is not shown, and does
    // nothing on the shown one.
    if (slot_shift != 0)
    {
        // Move this tab's module, the ones between closing up; the audio
        // thread sees the old order or the new one, never half of it. The
        // module is looked up in the order itself (the tab's slot may be
        // from an order that has changed since), and only a permutation of
        // the four modules is ever written.
        int to = slot;
        {
            const juce::ScopedLock sl (info.callback_lock());
            int order[4];
            std::copy (info.module_order, info.module_order + 4, order);
            const auto found = std::find (order, order + 4, module_index);
            if (found != order + 4)
            {
                const int from = (int) (found - order);
                // The limit is applied again because from can differ from the slot that slot_shift
                // was limited for.
                to = juce::jlimit (0, 3, from + slot_shift);
                // Starting from {0, 1, 2, 3}, moving from 0 to 2 gives {1, 2, 0, 3}, and moving
                // from 3 to 1 gives {0, 3, 1, 2}. The range rotated runs just from one end of the
                // move to the other, so modules outside it keep their places.
                if (from < to)
                    std::rotate (order + from, order + from + 1, order + to + 1);
                else
                    std::rotate (order + to, order + from, order + from + 1);
                if (is_module_permutation (order))
                    std::copy (order, order + 4, info.module_order);
            }
        }
        // The slot is updated before place_balloon, which computes the tip from it.
        slot = to;
        children.editor.resized();
        place_balloon();
    }
    else if (module_index != children.selected_module_index)
    {
        // The callback runs while selected_module_index still holds the old module; the wheel
        // listener below keeps the same order.
        children.module_change_callback (module_index);
        children.selected_module_index = module_index;
        children.hide_all_fukidashi();
    }

    drag_offset_x = 0.0f;
    slot_shift = 0;
    children.notify();
}

//==============================================================================
void Comp_Gate_Switch_Listener::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A sideways scroll is no wheel step.
    if (children.slider_pressed || wheel.deltaY == 0.0f)
        return;
    // Index 2 is the compressor and 3 the gate. From 2 the wheel goes to 3, and from any other
    // module to 2.
    const int next = children.selected_module_index == 2 ? 3 : 2;
    children.module_change_callback (next);
    children.selected_module_index = next;
    children.hide_all_fukidashi();
    children.notify();
}

void Resize_Scale_Mouse_Listener::mouseUp (const juce::MouseEvent&)
{
    children.notify();
}
