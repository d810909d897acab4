#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// A whole-number parameter that, like JUCE's on/off one, keeps the normalised
// value a host sets, between steps too, and reads as its nearest step: a host
// that saves and restores gets back what it set. Range, steps, default and
// texts are those of juce::AudioParameterInt.
class Whole_Number_Parameter final : public juce::RangedAudioParameter
{
public:
    Whole_Number_Parameter (const juce::ParameterID& id, const juce::String& name, int minimum, int maximum, int default_value,
                            const juce::AudioParameterIntAttributes& attributes = {});

    int get() const noexcept { return juce::roundToInt (convertFrom0to1 (value.load())); }
    juce::Range<int> getRange() const noexcept { return { (int) range.start, (int) range.end }; }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    float getValue() const override { return value.load(); }
    void setValue (float v) override;
    float getDefaultValue() const override { return default_normalised; }
    int getNumSteps() const override { return getRange().getLength() + 1; }
    juce::String getText (float v, int length) const override { return to_text ((int) convertFrom0to1 (v), length); }
    float getValueForText (const juce::String& text) const override { return convertTo0to1 ((float) from_text (text)); }

private:
    const juce::NormalisableRange<float> range;
    const float default_normalised;
    std::atomic<float> value;
    const std::function<juce::String (int, int)> to_text;
    const std::function<int (const juce::String&)> from_text;
};

// Every host-visible parameter of the plug-in, in the fixed host order, with
// its ID, name, kind, range, default, category and value texts.
juce::AudioProcessorValueTreeState::ParameterLayout create_parameter_layout();
