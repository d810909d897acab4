#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Every host-visible parameter of the plug-in, in the fixed host order, with
// its ID, name, kind, range, default, category and value texts.
juce::AudioProcessorValueTreeState::ParameterLayout create_parameter_layout();
