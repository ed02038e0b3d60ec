#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// JUCE's message manager lives on the main thread for the whole run, as it does in a host.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
