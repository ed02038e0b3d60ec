#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <dlfcn.h>

// JUCE's message manager lives on the main thread for the whole run, as it does in a host.
int main (int argc, char** argv)
{
    // JUCE opens Xlib with dlopen and closes it at shutdown. What Xlib keeps in its globals once a
    // popup menu has taken the keyboard (input method, locale) then looks leaked to LeakSanitizer,
    // its module gone. A host keeps the library loaded for good; so do the tests.
    [[maybe_unused]] auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);

    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
