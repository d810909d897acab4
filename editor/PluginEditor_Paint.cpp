#include "editor/PluginEditor.h"

void SolvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}
