/*
 * Turns widget actions into parameter changes on the selected instances and keeps stored instance
 * indexes valid as instances leave. The selection is resolved through the registry at the time of
 * each action, and an index or parameter that no longer resolves is skipped. One-shot changes wrap
 * the value in a complete gesture per instance. Drags run as start, change, end: start records
 * each instance's value, change works from those recorded values, and end closes the gestures that
 * start opened. Both kinds finish with a pulse on the own instance's "notify" parameter.
 */
#include "editor/Editor_Children.h"

#include <algorithm>
#include <cmath>

#include "dsp/EQ_Parameters.h"
#include "dsp/Filter_Design.h"
#include "processor/PluginProcessor.h"
#include "processor/Processor_Info.h"

Editor_Children::Editor_Children (SolvaneAudioProcessor& own_processor, SolvaneAudioProcessorEditor& owning_editor)
    : processor (own_processor),
      editor (owning_editor),
      presonus_mute_button (*this),
      presonus_solo_button (*this),
      presonus_shortcut_listener (*this),
      comp_gate_switch_listener (*this),
      select_button_new_line_listener (*this),
      select_button_scroll_listener (*this),
      hint_fade_task (*this),
      resize_scale_listener (*this),
      x_fukidashi_painter (*this, "x"),
      y_fukidashi_painter (*this, "y"),
      w_fukidashi_painter (*this, "w"),
      text_input_fukidashi_painter (*this, ""),
      fukidashi_fade_out_listener (*this),
      parameter_text_editor (*this),
      cancel_text_input_component (*this)
{
    static const char* const prefixes[] { "eqtop", "eqbot", "comp", "gate" };
    // Each prefix yields the two parameter IDs of a tab, such as "compenabled" and "compoutput".
    // The array order is the slot order, so comp sits in slot 2.
    for (int i = 0; i < 4; ++i)
        module_buttons[(size_t) i] = std::make_unique<Module_Button> (*this, i, i, juce::String (prefixes[i]) + "enabled",
                                                                      juce::String (prefixes[i]) + "output");

}

Editor_Children::~Editor_Children()
{
    // The editor leaves the registry itself; this only covers a hub whose
    // editor never got that far.
    communication_module->remove_editor (this);
}

//==============================================================================
void remove_instance_from (std::vector<Selected_Index>& selection, int removed)
{
    // Erasing has to come before renumbering. With 2 removed from {1, 2, 3}, the list becomes {1,
    // 3} and then {1, 2}; renumbering first would turn 3 into 2, and the erase would then take
    // that entry too.
    selection.erase (std::remove_if (selection.begin(), selection.end(),
                                     [removed] (const Selected_Index& s) { return s.instance_index == removed; }),
                     selection.end());
    for (auto& s : selection)
    {
        s.instance_index = index_after_removal (s.instance_index, removed);
        // A reset made on the leaving instance is restored on none.
        s.reset_instance_index = index_after_removal (s.reset_instance_index, removed);
    }
}

void Editor_Children::instance_removed (int removed)
{
    remove_instance_from (sel_inds, removed);
    // The live selection gets a default entry, instance 0, when its last one leaves. The
    // selections saved in the buttons below may stay empty.
    if (sel_inds.empty())
        sel_inds.push_back (Selected_Index {});

    // What a track button keeps through a press (the selection to give back
    // after a right drag, the group being dragged, the pressed instance)
    // follows the same numbering.
    for (auto& b : select_buttons)
    {
        if (b == nullptr)
            continue;
        remove_instance_from (b->saved_selection, removed);
        remove_instance_from (b->moving_selection, removed);
        b->pressed_instance = index_after_removal (b->pressed_instance, removed);
    }
    // A negative index means that no track button is hovered and must not be renumbered.
    if (hovered_select_instance_index >= 0)
        hovered_select_instance_index = index_after_removal (hovered_select_instance_index, removed);
    // Labels are measured by instance index.
    if (removed >= 0 && removed < (int) select_button_labels.size())
        select_button_labels.erase (select_button_labels.begin() + removed);

    // A drag's gesture on the leaving instance is gone with it.
    for (auto& d : open_drags)
    {
        // Same order as for the selection: drop the leaving index first, then shift the rest. A
        // record whose list becomes empty stays, so that its end_change() still finds it.
        d.instances.erase (std::remove (d.instances.begin(), d.instances.end(), removed), d.instances.end());
        for (auto& i : d.instances)
            i = index_after_removal (i, removed);
    }

    for (auto* holder : index_holders)
        holder->instance_removed (removed);
}

void Editor_Children::add_index_holder (Instance_Index_Holder& holder)
{
    // The registry holds this lock while it calls instance_removed(), so the list cannot change
    // while that method walks it.
    const juce::ScopedLock sl (communication_module->lock);
    index_holders.push_back (&holder);
}

void Editor_Children::remove_index_holder (Instance_Index_Holder& holder)
{
    const juce::ScopedLock sl (communication_module->lock);
    index_holders.erase (std::remove (index_holders.begin(), index_holders.end(), &holder), index_holders.end());
}

namespace
{
void on_instance_removed (Editor_Children& hub, int removed)
{
    hub.instance_removed (removed);
}

// Only raises a flag, because the call may arrive on a host thread; the strip does the component
// work later.
void strip_changed (Editor_Children& hub, bool rebuild)
{
    (rebuild ? hub.recreate_select_buttons : hub.update_select_buttons).store (true);
}

void renumbered (Editor_Children& hub, int editor_index)
{
    hub.editor_index = editor_index;
}
} // namespace

const Editor_Hooks& Editor_Children::registry_hooks()
{
    static const Editor_Hooks hooks { on_instance_removed, strip_changed, renumbered };
    return hooks;
}

//==============================================================================
Processor_Info* Editor_Children::instance_info (int instance_index) const
{
    auto& cm = *communication_module;
    const juce::ScopedLock sl (cm.lock);
    if (instance_index < 0 || instance_index >= (int) cm.instances.size())
        return nullptr;
    return cm.instances[(size_t) instance_index];
}

int Editor_Children::shown_instance_index() const
{
    return sel_inds.empty() ? fallback_instance_index : sel_inds.front().instance_index;
}

Processor_Info& Editor_Children::shown_info() const
{
    // Both lookups may fail on a stale index. The own processor's record ends the chain, so there
    // is a reference to return even then.
    if (auto* info = instance_info (shown_instance_index()))
        return *info;
    if (auto* info = instance_info (fallback_instance_index))
        return *info;
    return processor.processor_info;
}

std::vector<Processor_Info*> Editor_Children::linked_infos() const
{
    std::vector<Processor_Info*> result;
    auto& cm = *communication_module;
    // One lock spans the whole walk, so every index is checked against the same state of the
    // registry. Callers get a separate list and change parameters after the lock is released.
    const juce::ScopedLock sl (cm.lock);
    result.reserve (sel_inds.size());
    for (const auto& s : sel_inds)
        if (s.instance_index >= 0 && s.instance_index < (int) cm.instances.size())
            result.push_back (cm.instances[(size_t) s.instance_index]);
    return result;
}

juce::RangedAudioParameter* Editor_Children::find_parameter (const Processor_Info& info, const juce::String& id)
{
    if (info.parameters == nullptr || id.isEmpty())
        return nullptr;
    return info.parameters->getParameter (id);
}

juce::String Editor_Children::track_label (const Processor_Info& info)
{
    // Indexes count from 0 and labels from 1: instance 0 without a name reads "Track 1".
    if (info.track_name.isNotEmpty())
        return info.track_name;
    return "Track " + juce::String (info.instance_index + 1);
}

//==============================================================================
void Editor_Children::change_complete_on (juce::RangedAudioParameter& p, float value)
{
    // Hosts get what JUCE passes on unchecked: keep it a normalised value.
    if (! std::isfinite (value))
        return;
    const float v = juce::jlimit (0.0f, 1.0f, value);
    // The host sees one finished edit because the value lies between begin and end. setValue()
    // alone tells no listener, so the message has to follow it with the same clamped value.
    p.beginChangeGesture();
    p.setValue (v);
    p.sendValueChangedMessageToListeners (v);
    p.endChangeGesture();
}

void Editor_Children::notify()
{
    if (auto* p = find_parameter (processor.processor_info, "notify"))
        change_complete_on (*p, 1.0f);
}

void Editor_Children::change_value_complete (const juce::String& id, float value)
{
    // Every linked instance gets the same normalised value, whatever it had before; one without
    // this ID is passed over.
    for (auto* info : linked_infos())
        if (auto* p = find_parameter (*info, id))
            change_complete_on (*p, value);
    notify();
}

void Editor_Children::change_value_complete_by_int (const juce::String& id, int value)
{
    float v = juce::jlimit (0.0f, 1.0f, (float) value);
    // The integer is in the parameter's own units and is normalised with the shown instance's
    // range: 3 in a linear range of 0 to 6 becomes 0.5. Without such a parameter the plain clamped
    // number stays.
    if (auto* p = find_parameter (shown_info(), id))
        v = juce::jlimit (0.0f, 1.0f, p->getNormalisableRange().convertTo0to1 ((float) value));
    change_value_complete (id, v);
    notify();
}

void Editor_Children::change_value_complete_by_delta (const juce::String& id, float delta)
{
    // Each instance moves from its own value, so differences survive until a limit is hit: 0.4 and
    // 0.7 with a delta of 0.1 become 0.5 and 0.8.
    for (auto* info : linked_infos())
        if (auto* p = find_parameter (*info, id))
            change_complete_on (*p, p->getValue() + delta);
    notify();
}

void Editor_Children::change_value_complete_by_delta_linked_to_top (const juce::String& id, float delta)
{
    if (auto* top = find_parameter (shown_info(), id))
    {
        // The target is worked out once from the shown instance, so the linked ones snap to it:
        // 0.4 and 0.7 with a delta of 0.1 both become 0.5. It must be read before the loop, which
        // changes the shown instance as well.
        const float v = top->getValue() + delta;
        for (auto* info : linked_infos())
            if (auto* p = find_parameter (*info, id))
                change_complete_on (*p, v);
    }
    notify();
}

void Editor_Children::start_change (const juce::String& id, bool link_all, float& offset, float Selected_Index::*start)
{
    offset = 0.0f;
    Open_Drag drag { id, link_all, {} };
    // Without link_all only the shown instance takes part; the minimum keeps an empty selection at
    // zero turns.
    const size_t n = link_all ? sel_inds.size() : juce::jmin ((size_t) 1, sel_inds.size());
    for (size_t i = 0; i < n; ++i)
        if (auto* info = instance_info (sel_inds[i].instance_index))
            if (auto* p = find_parameter (*info, id))
            {
                p->beginChangeGesture();
                // The start value goes into x_start or y_start, as the caller's member pointer
                // says, so a horizontal and a vertical drag can run together without overwriting
                // each other.
                sel_inds[i].*start = p->getValue();
                drag.instances.push_back (sel_inds[i].instance_index);
            }
    // Recorded even when no gesture began, so that the matching end_change() finds this drag and
    // does not fall back to the selection.
    open_drags.push_back (std::move (drag));
}

void Editor_Children::change_value (const juce::String& id, float delta, bool link_all, bool allow_invert, float& offset,
                                    float Selected_Index::*start)
{
    if (sel_inds.empty() || ! std::isfinite (delta))
        return;
    const float s = sel_inds.front().*start;
    // The offset adds up over the drag and is limited by the shown instance's start value. From
    // 0.8, a delta of 0.3 gives an offset of 0.2, not 0.3, so a following delta of -0.1 moves the
    // value to 0.9 at once instead of first using up the excess.
    offset = juce::jlimit (-s, 1.0f - s, offset + delta);
    const size_t n = link_all ? sel_inds.size() : 1;
    for (size_t i = 0; i < n; ++i)
    {
        const auto& entry = sel_inds[i];
        auto* info = instance_info (entry.instance_index);
        auto* p = info != nullptr ? find_parameter (*info, id) : nullptr;
        if (p == nullptr)
            continue;
        const float sign = allow_invert && entry.inverted ? -1.0f : 1.0f;
        // Worked from the recorded start, not the current value, so an instance clamped at a limit
        // regains its distance when the drag turns back. With a start of 0.5 and an offset of 0.2
        // the result is 0.7, or 0.3 when inverted.
        const float v = juce::jlimit (0.0f, 1.0f, entry.*start + sign * offset);
        p->setValue (v);
        p->sendValueChangedMessageToListeners (v);
    }
}

void Editor_Children::start_change_x (const juce::String& id, const bool& link_all)
{
    start_change (id, link_all, x_drag_offset, &Selected_Index::x_start);
}

void Editor_Children::start_change_y (const juce::String& id, const bool& link_all)
{
    start_change (id, link_all, y_drag_offset, &Selected_Index::y_start);
}

void Editor_Children::change_value_x (const juce::String& id, float delta, const bool& link_all, const bool& allow_invert)
{
    change_value (id, delta, link_all, allow_invert, x_drag_offset, &Selected_Index::x_start);
}

void Editor_Children::change_value_y (const juce::String& id, float delta, const bool& link_all, const bool& allow_invert)
{
    change_value (id, delta, link_all, allow_invert, y_drag_offset, &Selected_Index::y_start);
}

void Editor_Children::end_change (const juce::String& id, const bool& link_all)
{
    // The gestures end where they began, though the selection may have
    // changed since (an instance left); the latest drag of the ID is this
    // one, an older one is one whose end never came.
    const auto open = std::find_if (open_drags.rbegin(), open_drags.rend(),
                                    [&] (const Open_Drag& d) { return d.id == id && d.link_all == link_all; });
    if (open != open_drags.rend())
    {
        const auto instances = std::move (open->instances);
        // A reverse iterator's base() points one element past it, so the iterator is advanced
        // first to erase the drag that was found. The instance list has been moved out before
        // that.
        open_drags.erase (std::next (open).base());
        end_gestures (id, instances);
    }
    else
    {
        // No start was recorded for this drag, so the gestures are ended on the current selection.
        const size_t n = link_all ? sel_inds.size() : juce::jmin ((size_t) 1, sel_inds.size());
        std::vector<int> instances;
        for (size_t i = 0; i < n; ++i)
            instances.push_back (sel_inds[i].instance_index);
        end_gestures (id, instances);
    }
    notify();
}

void Editor_Children::end_gestures (const juce::String& id, const std::vector<int>& instances)
{
    for (int i : instances)
        if (auto* info = instance_info (i))
            if (auto* p = find_parameter (*info, id))
                p->endChangeGesture();
}

void Editor_Children::end_open_drags()
{
    while (! open_drags.empty())
    {
        // The record leaves the list before its gestures end, so every turn shortens the list and
        // the loop finishes even when an instance or parameter is gone.
        const auto drag = std::move (open_drags.back());
        open_drags.pop_back();
        end_gestures (drag.id, drag.instances);
        notify();
    }
}

void Editor_Children::reset_restore_value_complete (const juce::String& id)
{
    if (sel_inds.empty())
        return;
    auto* top = find_parameter (shown_info(), id);
    if (top == nullptr)
        return;

    // The shown instance decides for the whole selection. At 0.7 with a default of 0.5, the first
    // call stores 0.7 and writes 0.5; the next finds the value at its default and writes 0.7 back.
    const float c = top->getValue();
    const float d = top->getDefaultValue();
    auto& first = sel_inds.front();

    if (c != d)
    {
        // Parameter and instance are remembered together, so a restore happens only for the
        // parameter reset last and while the same instance is shown.
        first.reset_parameter_id = id;
        first.reset_instance_index = first.instance_index;
        for (auto& entry : sel_inds)
            if (auto* info = instance_info (entry.instance_index))
                if (auto* p = find_parameter (*info, id))
                {
                    // Each entry keeps its own old value, as linked instances may differ before
                    // the reset. It must be read before the default is written.
                    entry.value_before_reset = p->getValue();
                    change_complete_on (*p, d);
                }
        notify();
    }
    else if (first.reset_parameter_id == id && first.reset_instance_index == first.instance_index)
    {
        // The stored ID is kept after a restore, so repeated calls go on switching between the
        // default and the old value.
        for (auto& entry : sel_inds)
            if (auto* info = instance_info (entry.instance_index))
                if (auto* p = find_parameter (*info, id))
                    change_complete_on (*p, entry.value_before_reset);
        notify();
    }
}

void Editor_Children::change_value_complete_by_text (const juce::String& id, const juce::String& text)
{
    auto* top = find_parameter (shown_info(), id);
    if (top == nullptr)
        return;
    // A parameter reads a text it cannot use as its own current value. Each
    // linked instance reads the text itself: a readable one gives the same
    // value on all of them, so readings that differ mean a typo, and no
    // instance is touched.
    const float v = top->getValueForText (text);
    // Example: with current values 0.2 and 0.6, an unreadable text reads as 0.2 and 0.6, which
    // differ, so the method returns before anything is written. All readings are compared before
    // the first change.
    for (auto* info : linked_infos())
        if (auto* p = find_parameter (*info, id))
            if (p->getValueForText (text) != v)
                return;
    change_value_complete (id, v);
}

//==============================================================================
juce::Point<float> Editor_Children::get_eq_dot_position (const EQ_Band_Record& band, const juce::Rectangle<float>& r) const
{
    const double fs = shown_info().processing_sample_rate;
    const float freq = band.freq;
    // The right edge is 20 kHz, or half the sample rate when that is lower: 16 kHz at 32 kHz.
    const float top_freq = (float) juce::jmin (fs / 2.0, 20000.0);
    // Logarithmic position from 10 Hz at the left edge. At 48 kHz, 1000 Hz gives log2(100) /
    // log2(2000), about 0.61 of the width. A frequency of zero or less has no logarithm and is put
    // at the left edge.
    const float t = freq > 0.0f ? std::log2 (freq / 10.0f) / std::log2 (top_freq / 10.0f) : 0.0f;
    const float x = r.getX() + r.getWidth() * t;

    const int shape = band.shape;
    const float gain_db = band.gain_db;
    float level = 0.0f;
    auto cut_level = [] (float response) {
        // Zero has no logarithm either, so silence and very small responses stop at -100 dB. The
        // added 6 dB raises the handle above the curve's level at that frequency.
        const float db = response > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (response)) : -100.0f;
        return db + 6.0f;
    };
    switch (shape)
    {
        case 2:
        case 4:
            // These shapes put the handle at half their gain: 12 dB gives a level of 6.
            level = gain_db / 2.0f;
            break;
        case 3:
            level = gain_db;
            break;
        case 1:
        case 5:
            // The response is taken at the band's own frequency, which is where the handle sits
            // horizontally.
            level = cut_level (band_shape_response (band.gain, freq, band.q, shape, fs, freq));
            break;
        case 0:
        case 6:
        {
            // Two stages in series: their linear responses multiply, so the product is formed
            // before the conversion to decibels. Responses of 1.0 and 0.5 give about -6 dB, and a
            // level near 0 after the raise.
            const float q1 = EQ_Scale::q1_of_q (band.q);
            const float r1 = band_shape_response (band.gain, freq, q1, shape, fs, freq);
            const float r2 = band_shape_response (band.gain, freq, SECOND_STAGE_Q_24DB, shape, fs, freq);
            level = cut_level (r1 * r2);
            break;
        }
        default:
            break;
    }

    // The height spans 40 dB, from -24 at the bottom to +16 at the top, and y grows downwards.
    // Level 0 lies 0.6 of the height above the bottom, level 6 at 0.75. Levels outside that span
    // are not clamped and fall outside the rectangle.
    const float y = r.getBottom() - r.getHeight() * (level + 24.0f) / 40.0f;
    return { x, y };
}

//==============================================================================
void Editor_Children::show_hint (const juce::String& hint)
{
    hint_text = hint;
    // Clearing this first turns a fade-out in progress back into a fade-in, which then starts from
    // zero.
    hint_fade_task.fading_out = false;
    hint_fade_task.is_finished = false;
    hint_fade_task.is_running = true;
    hint_fade_task.progress = 0.0f;
    // A timer already running picks up the fields set above on its next tick, so moving between
    // controls needs no restart.
    if (! hint_fade_task.isTimerRunning())
        hint_fade_task.startTimer (Animation_Task_Base::TICK_MS);
}

void Editor_Children::hide_all_fukidashi()
{
    x_fukidashi_painter.set_panel_info (nullptr);
    y_fukidashi_painter.set_panel_info (nullptr);
    w_fukidashi_painter.set_panel_info (nullptr);
    text_input_fukidashi_painter.set_panel_info (nullptr);
}

void Editor_Children::pointer_left_window()
{
    x_fukidashi_painter.set_panel_info (nullptr);
    y_fukidashi_painter.set_panel_info (nullptr);
    w_fukidashi_painter.set_panel_info (nullptr);
    if (! parameter_text_editor.is_open())
        text_input_fukidashi_painter.set_panel_info (nullptr);
    hint_fade_task.fade_out();
}

void Editor_Children::show_fukidashi (Parameter_Panel_Info* x, Parameter_Panel_Info* y, Parameter_Panel_Info* w)
{
    x_fukidashi_painter.set_panel_info (x);
    y_fukidashi_painter.set_panel_info (y);
    w_fukidashi_painter.set_panel_info (w);
    text_input_fukidashi_painter.set_panel_info (nullptr);
}
