#include "processor/Communication_Module.h"

#include <algorithm>

#include "editor/Editor_Children.h"
#include "processor/Processor_Info.h"

namespace
{
// Removes the first occurrence of `removed` and closes the gap it leaves in
// the numbering.
void remove_and_renumber (std::vector<int>& list, int removed)
{
    const auto it = std::find (list.begin(), list.end(), removed);
    if (it != list.end())
        list.erase (it);
    for (auto& v : list)
        if (v > removed)
            --v;
}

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
} // namespace

int Communication_Module::num_instances() const
{
    const juce::ScopedLock sl (lock);
    return (int) instances.size();
}

void Communication_Module::flag_editors_recreate()
{
    for (auto* e : editors)
        e->recreate_select_buttons = true;
}

void Communication_Module::recompute_any_soloed()
{
    any_instance_soloed = std::any_of (instances.begin(), instances.end(),
                                       [] (const Processor_Info* p) { return p->track_solo.load(); });
}

void Communication_Module::register_instance (Processor_Info& info)
{
    const juce::ScopedLock sl (lock);
    info.instance_index = (int) instances.size();
    instances.push_back (&info);
    button_order.push_back (info.instance_index);
    flag_editors_recreate();
}

void Communication_Module::remove_instance (Processor_Info& info)
{
    const juce::ScopedLock sl (lock);
    const auto it = std::find (instances.begin(), instances.end(), &info);
    if (it == instances.end())
        return;

    const int k = (int) std::distance (instances.begin(), it);
    instances.erase (it);
    instances.shrink_to_fit();
    for (size_t i = 0; i < instances.size(); ++i)
        instances[i]->instance_index = (int) i;
    info.instance_index = -1;

    for (auto* e : editors)
    {
        auto& sel = e->sel_inds;
        remove_and_renumber (sel, k);
        if (sel.empty())
            sel.push_back (Selected_Index {});

        // What a track button keeps through a press (the selection to give
        // back after a right drag, the group being dragged, the pressed
        // instance) follows the same numbering.
        for (auto& b : e->select_buttons)
        {
            if (b == nullptr)
                continue;
            remove_and_renumber (b->saved_selection, k);
            remove_and_renumber (b->moving_selection, k);
            if (b->pressed_instance == k)
                b->pressed_instance = -1;
            else if (b->pressed_instance > k)
                --b->pressed_instance;
        }
    }

    remove_and_renumber (button_order, k);
    remove_and_renumber (last_button_order, k);
    recompute_any_soloed();
    flag_editors_recreate();
}

void Communication_Module::update_track_properties (Processor_Info& info, const Track_Properties& properties)
{
    const juce::ScopedLock sl (lock);
    const auto new_name = properties.name.value_or (juce::String());
    const bool name_changed = new_name != info.track_name;
    info.track_name = new_name;
    info.track_colour = properties.colour.value_or (juce::Colour());
    info.track_mute = properties.mute;
    info.track_solo = properties.solo;
    const int old_index = info.track_index;
    info.track_index = properties.index;
    recompute_any_soloed();

    if (old_index != info.track_index || name_changed)
        for (auto* e : editors)
            e->update_select_buttons = true;
}

void Communication_Module::add_editor (Editor_Children* editor)
{
    const juce::ScopedLock sl (lock);
    editor->editor_index = (int) editors.size();
    editors.push_back (editor);
}

void Communication_Module::remove_editor (Editor_Children* editor)
{
    const juce::ScopedLock sl (lock);
    editors.erase (std::remove (editors.begin(), editors.end(), editor), editors.end());
    editors.shrink_to_fit();
    for (size_t i = 0; i < editors.size(); ++i)
        editors[i]->editor_index = (int) i;
}
