#include "tests/support/ClosedPort.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdio>
#include <dlfcn.h>

// JUCE's message manager lives on the main thread for the whole run, as it does in a host.
int main (int argc, char** argv)
{
    // Every window that the tests open through the host path, in-process or from the bundle, talks
    // to a port that refuses it, never to a script in a DAW on this machine; tests that want the
    // stand-in give its port to the window themselves.
    const testsupport::ClosedPort closedPort;

    if (closedPort.port() == 0)
    {
        std::fprintf (stderr, "No loopback port could be bound for the editors' bridges\n");
        return 1;
    }

    closedPort.exportAsBridgePort();

    // JUCE opens Xlib with dlopen and closes it at shutdown. What Xlib keeps in its globals once a
    // popup menu has taken the keyboard (input method, locale) then looks leaked to LeakSanitizer,
    // its module gone. A host keeps the library loaded for good; so do the tests.
    [[maybe_unused]] auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);

    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
