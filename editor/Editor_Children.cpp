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
namespace
{
// Drops the entries of the leaving instance and closes the gap it leaves.
void remove_and_renumber (std::vector<Selected_Index>& selection, int removed)
{
    selection.erase (std::remove_if (selection.begin(), selection.end(),
                                     [removed] (const Selected_Index& s) { return s.instance_index == removed; }),
                     selection.end());
    for (auto& s : selection)
        if (s.instance_index > removed)
            --s.instance_index;
}

void instance_removed (Editor_Children& hub, int removed)
{
    remove_and_renumber (hub.sel_inds, removed);
    if (hub.sel_inds.empty())
        hub.sel_inds.push_back (Selected_Index {});

    // What a track button keeps through a press (the selection to give back
    // after a right drag, the group being dragged, the pressed instance)
    // follows the same numbering.
    for (auto& b : hub.select_buttons)
    {
        if (b == nullptr)
            continue;
        remove_and_renumber (b->saved_selection, removed);
        remove_and_renumber (b->moving_selection, removed);
        if (b->pressed_instance == removed)
            b->pressed_instance = -1;
        else if (b->pressed_instance > removed)
            --b->pressed_instance;
    }
}

void strip_changed (Editor_Children& hub, bool rebuild)
{
    (rebuild ? hub.recreate_select_buttons : hub.update_select_buttons) = true;
}

void renumbered (Editor_Children& hub, int editor_index)
{
    hub.editor_index = editor_index;
}
} // namespace

const Editor_Hooks& Editor_Children::registry_hooks()
{
    static const Editor_Hooks hooks { instance_removed, strip_changed, renumbered };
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
    for (auto* info : linked_infos())
        if (auto* p = find_parameter (*info, id))
            change_complete_on (*p, value);
    notify();
}

void Editor_Children::change_value_complete_by_int (const juce::String& id, int value)
{
    float v = juce::jlimit (0.0f, 1.0f, (float) value);
    if (auto* p = find_parameter (shown_info(), id))
        v = juce::jlimit (0.0f, 1.0f, p->getNormalisableRange().convertTo0to1 ((float) value));
    change_value_complete (id, v);
    notify();
}

void Editor_Children::change_value_complete_by_delta (const juce::String& id, float delta)
{
    for (auto* info : linked_infos())
        if (auto* p = find_parameter (*info, id))
            change_complete_on (*p, p->getValue() + delta);
    notify();
}

void Editor_Children::change_value_complete_by_delta_linked_to_top (const juce::String& id, float delta)
{
    if (auto* top = find_parameter (shown_info(), id))
    {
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
    open_drags.emplace_back (id, link_all);
    const size_t n = link_all ? sel_inds.size() : juce::jmin ((size_t) 1, sel_inds.size());
    for (size_t i = 0; i < n; ++i)
        if (auto* info = instance_info (sel_inds[i].instance_index))
            if (auto* p = find_parameter (*info, id))
            {
                p->beginChangeGesture();
                sel_inds[i].*start = p->getValue();
            }
}

void Editor_Children::change_value (const juce::String& id, float delta, bool link_all, bool allow_invert, float& offset,
                                    float Selected_Index::*start)
{
    if (sel_inds.empty() || ! std::isfinite (delta))
        return;
    const float s = sel_inds.front().*start;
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
    const auto open = std::find (open_drags.begin(), open_drags.end(), std::make_pair (id, (bool) link_all));
    if (open != open_drags.end())
        open_drags.erase (open);
    const size_t n = link_all ? sel_inds.size() : juce::jmin ((size_t) 1, sel_inds.size());
    for (size_t i = 0; i < n; ++i)
        if (auto* info = instance_info (sel_inds[i].instance_index))
            if (auto* p = find_parameter (*info, id))
                p->endChangeGesture();
    notify();
}

void Editor_Children::end_open_drags()
{
    while (! open_drags.empty())
    {
        const auto [id, link_all] = open_drags.back();
        end_change (id, link_all);
    }
}

void Editor_Children::reset_restore_value_complete (const juce::String& id)
{
    if (sel_inds.empty())
        return;
    auto* top = find_parameter (shown_info(), id);
    if (top == nullptr)
        return;

    const float c = top->getValue();
    const float d = top->getDefaultValue();
    auto& first = sel_inds.front();

    if (c != d)
    {
        first.reset_parameter_id = id;
        first.reset_instance_index = first.instance_index;
        for (auto& entry : sel_inds)
            if (auto* info = instance_info (entry.instance_index))
                if (auto* p = find_parameter (*info, id))
                {
                    entry.value_before_reset = p->getValue();
                    change_complete_on (*p, d);
                }
        notify();
    }
    else if (first.reset_parameter_id == id && first.reset_instance_index == first.instance_index)
    {
        for (auto& entry : sel_inds)
            if (auto* info = instance_info (entry.instance_index))
                if (auto* p = find_parameter (*info, id))
                    change_complete_on (*p, entry.value_before_reset);
        notify();
    }
}

//==============================================================================
juce::Point<float> Editor_Children::get_eq_dot_position (const EQ_Band_Record& band, const juce::Rectangle<float>& r) const
{
    const double fs = shown_info().processing_sample_rate;
    const float freq = band.freq;
    const float top_freq = (float) juce::jmin (fs / 2.0, 20000.0);
    const float t = freq > 0.0f ? std::log2 (freq / 10.0f) / std::log2 (top_freq / 10.0f) : 0.0f;
    const float x = r.getX() + r.getWidth() * t;

    const int shape = band.shape;
    const float gain_db = band.gain_db;
    float level = 0.0f;
    auto cut_level = [] (float response) {
        const float db = response > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (response)) : -100.0f;
        return db + 6.0f;
    };
    switch (shape)
    {
        case 2:
        case 4:
            level = gain_db / 2.0f;
            break;
        case 3:
            level = gain_db;
            break;
        case 1:
        case 5:
            level = cut_level (band_shape_response (band.gain, freq, band.q, shape, fs, freq));
            break;
        case 0:
        case 6:
        {
            const float q1 = EQ_Scale::q1_of_q (band.q);
            const float r1 = band_shape_response (band.gain, freq, q1, shape, fs, freq);
            const float r2 = band_shape_response (band.gain, freq, SECOND_STAGE_Q_24DB, shape, fs, freq);
            level = cut_level (r1 * r2);
            break;
        }
        default:
            break;
    }

    const float y = r.getBottom() - r.getHeight() * (level + 24.0f) / 40.0f;
    return { x, y };
}

//==============================================================================
void Editor_Children::show_hint (const juce::String& hint)
{
    hint_text = hint;
    hint_fade_task.fading_out = false;
    hint_fade_task.is_finished = false;
    hint_fade_task.is_running = true;
    hint_fade_task.progress = 0.0f;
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
