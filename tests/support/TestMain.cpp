#include "tests/support/ClosedPort.h"
#include "tests/support/PeerCounter.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <optional>

namespace
{
    /** ctest runs most tests side by side on one display, where a window of theirs could lie over
        the window that a test holding the screen reads back. The tests that show a window hold the
        screen lock (suites named "...OnScreen", tests/CMakeLists.txt); ctest tells the others, by
        TEMBRA_SHARED_SCREEN, that they share the screen. One of them that opens a window fails
        here, every time, rather than failing a test beside it now and then. */
    class WindowsOnASharedScreen : public testing::EmptyTestEventListener
    {
    public:
        void OnTestStart (const testing::TestInfo&) override
        {
            peers.peersMadeSinceLastReading();
        }

        // gtest tells the listeners of a test's end in reverse order: this failure comes before
        // the default printer reports the test.
        void OnTestEnd (const testing::TestInfo&) override
        {
            if (const auto made = peers.peersMadeSinceLastReading(); made > 0)
                ADD_FAILURE() << "opened " << made << " window(s) on a screen that other tests share: "
                              << "a test that shows a window belongs in a suite named ...OnScreen";
        }

    private:
        testsupport::PeerCounter peers;
    };
}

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

    auto& listeners = testing::UnitTest::GetInstance()->listeners();
    std::optional<WindowsOnASharedScreen> windowGuard;

    if (const auto* shared = std::getenv ("TEMBRA_SHARED_SCREEN"); shared != nullptr && *shared != '\0')
        listeners.Append (&windowGuard.emplace());

    const auto result = RUN_ALL_TESTS();

    if (windowGuard.has_value())
        listeners.Release (&*windowGuard);  // it goes before JUCE does, not with gtest's listeners

    return result;
}
