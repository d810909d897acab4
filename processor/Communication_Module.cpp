/*
 * Keeps the shared lists of instances and editors and tells the editors when either numbering or
 * track details change. An instance's number is its position in the list, and the button orders
 * store those numbers, so a removal has to update all of them together. The registering, removing
 * and updating methods hold the lock throughout, hooks included; flag_editors_recreate and
 * recompute_any_soloed take no lock themselves and are called here with it held.
 */
#include "processor/Communication_Module.h"

#include <algorithm>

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
    // Removing 0 from {2, 0, 1} leaves {2, 1}, which becomes {1, 0}.
    for (auto& v : list)
        if (v > removed)
            --v;
}

} // namespace

int Communication_Module::num_instances() const
{
    const juce::ScopedLock sl (lock);
    return (int) instances.size();
}

void Communication_Module::flag_editors_recreate()
{
    if (editor_hooks.strip_changed != nullptr)
        for (auto* e : editors)
            editor_hooks.strip_changed (*e, true);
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
    // An instance that is not in the list is ignored, so a second removal does nothing.
    if (it == instances.end())
        return;

    const int k = (int) std::distance (instances.begin(), it);
    instances.erase (it);
    instances.shrink_to_fit();
    for (size_t i = 0; i < instances.size(); ++i)
        instances[i]->instance_index = (int) i;
    info.instance_index = -1;

    // The hooks get the old number k, after the instances are renumbered but before the button
    // orders are.
    if (editor_hooks.instance_removed != nullptr)
        for (auto* e : editors)
            editor_hooks.instance_removed (*e, k);

    remove_and_renumber (button_order, k);
    remove_and_renumber (last_button_order, k);
    // Runs after the erase so that a soloed instance stops counting once it has gone.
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
    // Kept before the overwrite so the change can be detected below; a new colour, mute or solo
    // alone does not call the hook.
    const int old_index = info.track_index;
    info.track_index = properties.index;
    recompute_any_soloed();

    if ((old_index != info.track_index || name_changed) && editor_hooks.strip_changed != nullptr)
        for (auto* e : editors)
            editor_hooks.strip_changed (*e, false);
}

void Communication_Module::add_editor (Editor_Children* editor, const Editor_Hooks& hooks)
{
    const juce::ScopedLock sl (lock);
    editor_hooks = hooks;
    // The size before push_back is the position the new editor is about to take, 0 for the first.
    if (editor_hooks.renumbered != nullptr)
        editor_hooks.renumbered (*editor, (int) editors.size());
    editors.push_back (editor);
}

void Communication_Module::remove_editor (Editor_Children* editor)
{
    const juce::ScopedLock sl (lock);
    editors.erase (std::remove (editors.begin(), editors.end(), editor), editors.end());
    editors.shrink_to_fit();
    // Editors behind the removed one have moved down, so all remaining ones are told their
    // position again.
    if (editor_hooks.renumbered != nullptr)
        for (size_t i = 0; i < editors.size(); ++i)
            editor_hooks.renumbered (*editors[i], (int) i);
}
