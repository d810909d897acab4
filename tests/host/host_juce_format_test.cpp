// A second, independent host: JUCE's own VST3 hosting loads the bundle, as
// JUCE-based DAWs and plug-in validators do.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> load (juce::PluginDescription& description)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, SOLVANE_VST3_BUNDLE);
    if (found.isEmpty())
        return nullptr;
    description = *found[0];
    juce::String error;
    return format.createInstanceFromDescription (description, 48000.0, 512, error);
}

TEST (HostJuceFormat, LoadsDescribesProcessesAndRestores)
{
    // JUCE's hosting wants its message manager for the whole test, and gone
    // before the process exits.
    const juce::ScopedJuceInitialiser_GUI juce_init;
    juce::PluginDescription description;
    auto plugin = load (description);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (description.name, "Sol Vane");
    EXPECT_EQ (description.manufacturerName, "Tarkel Sound");
    EXPECT_EQ (description.version, "1.0.1");
    EXPECT_TRUE (description.category.contains ("Fx"));
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (plugin->getParameters().size(), 177);

    // Main stereo in and out plus the side-chain: four input channels.
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 4);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;
    for (int k = 0; k < 50; ++k)
    {
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.3f * (float) std::sin (0.05 * (k * 512 + i) + ch));
        plugin->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }

    // An edited state restores into a fresh instance and saves back the same.
    for (auto* p : plugin->getParameters())
        if (p->getName (64) == "Master Out")
            p->setValueNotifyingHost (0.3f);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    plugin->releaseResources();

    juce::PluginDescription again;
    auto second = load (again);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    juce::MemoryBlock restored_twice;
    second->setStateInformation (restored.getData(), (int) restored.getSize());
    second->getStateInformation (restored_twice);
    EXPECT_EQ (restored, restored_twice);
    for (auto* p : second->getParameters())
    {
        if (p->getName (64) == "Master Out")
        {
            EXPECT_NEAR (p->getValue(), 0.3f, 1e-3f);
        }
    }
}
} // namespace

namespace
{
// As a validator checks a restore after fuzzing the parameters: every value
// JUCE's host side reads afterwards is the one it read at the save, on/off
// ones between their steps exactly, whatever value was set before.
TEST (HostJuceFormat, ARestoreAfterRandomValuesReadsTheRestoredSettings)
{
    const juce::ScopedJuceInitialiser_GUI juce_init;
    juce::PluginDescription description;
    auto plugin = load (description);
    ASSERT_NE (plugin, nullptr);
    juce::Random random (2026);
    auto randomise = [&random] (juce::AudioPluginInstance& p) {
        for (auto* param : p.getParameters())
            if (param->isAutomatable() && ! param->isMetaParameter())
                param->setValue (random.nextFloat());
    };
    randomise (*plugin);
    std::vector<float> at_save;
    for (auto* param : plugin->getParameters())
        at_save.push_back (param->getValue());
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    randomise (*plugin);
    plugin->setStateInformation (state.getData(), (int) state.getSize());

    juce::PluginDescription again;
    auto fresh = load (again);
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    const auto& restored = plugin->getParameters();
    const auto& expected = fresh->getParameters();
    ASSERT_EQ (restored.size(), expected.size());
    int switches = 0;
    for (int i = 0; i < restored.size(); ++i)
    {
        if (! restored[i]->isAutomatable() || restored[i]->isMetaParameter())
            continue;
        EXPECT_NEAR (restored[i]->getValue(), expected[i]->getValue(), 1e-6f) << restored[i]->getName (64);
        // A validator's tolerance; choices and values with a grain keep
        // only their nearest step of what was set.
        EXPECT_NEAR (restored[i]->getValue(), at_save[(size_t) i], 0.1f) << restored[i]->getName (64);
        // JUCE's own host bypass lives outside the plug-in's state.
        if (restored[i]->getNumSteps() == 2 && restored[i] != plugin->getBypassParameter())
        {
            ++switches;
            EXPECT_NEAR (restored[i]->getValue(), at_save[(size_t) i], 1e-6f) << restored[i]->getName (64);
        }
    }
    EXPECT_GT (switches, 30);
}
} // namespace
