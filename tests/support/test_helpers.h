#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <cmath>
#include <memory>
#include <vector>

#include "processor/PluginProcessor.h"

namespace test
{
// Sets a parameter in its own units the way a host edit does.
inline void set_param (SolvaneAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameter_state.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Switches off the modules that are on by default (the first equaliser and
// the compressor), leaving the road's own stages.
inline void neutralise (SolvaneAudioProcessor& p)
{
    set_param (p, "eqtopenabled", 0.0f);
    set_param (p, "compenabled", 0.0f);
}

// A prepared processor; `neutral` switches the default modules off first so
// that the road alone is measured.
inline std::unique_ptr<SolvaneAudioProcessor> make_processor (double rate = 48000.0, int block = 512, int channels = 2, bool neutral = true)
{
    auto p = std::make_unique<SolvaneAudioProcessor>();
    if (neutral)
        neutralise (*p);
    auto layout = p->getBusesLayout();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.getReference (0) = set;
    layout.outputBuses.getReference (0) = set;
    EXPECT_TRUE (p->setBusesLayout (layout));
    p->prepareToPlay (rate, block);
    return p;
}

// A host-sized buffer: main channels, then two side-chain channels.
inline juce::AudioBuffer<float> make_buffer (const SolvaneAudioProcessor& p, int n)
{
    juce::AudioBuffer<float> b (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), n);
    b.clear();
    return b;
}

inline void fill_noise (juce::AudioBuffer<float>& b, int first, int count, float amplitude, int seed = 1)
{
    juce::Random r (seed);
    for (int ch = first; ch < first + count; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, amplitude * (2.0f * r.nextFloat() - 1.0f));
}

inline void process (SolvaneAudioProcessor& p, juce::AudioBuffer<float>& b)
{
    juce::MidiBuffer midi;
    const juce::ScopedLock sl (p.getCallbackLock());
    p.processBlock (b, midi);
}

// Runs `blocks` blocks of silence so that every glide and fade settles.
inline void settle (SolvaneAudioProcessor& p, int blocks = 40, int n = 512)
{
    for (int i = 0; i < blocks; ++i)
    {
        auto b = make_buffer (p, n);
        process (p, b);
    }
}

inline bool all_finite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}
} // namespace test
