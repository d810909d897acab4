/*
 * Keeps one `Select_Button` per instance of the strip, rebuilding the set when a flag on the hub
 * asks for a check and the instance count has changed.
 */
#include "editor/Select_Strip.h"

#include "editor/Editor_Children.h"
#include "editor/PluginEditor.h"

Select_Button::Select_Button (Editor_Children& hub, int strip_position) : children (hub), position (strip_position)
{
    setPaintingIsUnclipped (true);
}

void SolvaneAudioProcessorEditor::recreate_or_update_select_buttons()
{
    auto& hub = editor_children;
    if (! hub.recreate_select_buttons && ! hub.update_select_buttons)
        return;
    hub.recreate_select_buttons = false;
    hub.update_select_buttons = false;
    const int n = hub.communication_module->num_instances();
    // Only a changed count replaces the buttons: going from 3 instances to 5 destroys the old
    // three and makes five, at positions 0 to 4.
    if ((int) hub.select_buttons.size() != n)
    {
        hub.select_buttons.clear();
        for (int i = 0; i < n; ++i)
        {
            hub.select_buttons.push_back (std::make_unique<Select_Button> (hub, i));
            addAndMakeVisible (*hub.select_buttons.back());
        }
    }
}

void SolvaneAudioProcessorEditor::store_row_and_x_of_each_select_buttons() {}

juce::Rectangle<float> SolvaneAudioProcessorEditor::get_select_button_bounds (int) const
{
    return {};
}

void SolvaneAudioProcessorEditor::paint_select_strip (juce::Graphics&) {}
