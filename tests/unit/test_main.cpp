#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Processors and parameter states need JUCE's message manager.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce_init;
    return RUN_ALL_TESTS();
}
