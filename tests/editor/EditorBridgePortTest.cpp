#include "editor/TembraAudioProcessorEditor.h"
#include "tests/editor/support/EditorTestSupport.h"
#include "tests/room/support/BridgeTestSupport.h"
#include "tests/room/support/StandInScript.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/PortWatch.h"

#include <gtest/gtest.h>

using bridgetest::pumpFor;
using bridgetest::pumpUntil;

TEST (EditorBridgePort, TheVariableNamesAPortOrLeavesTheScriptsPort)
{
    const struct { const char* text; int port; } cases[] = {
        { "",        9877 },
        { "17001",   17001 },
        { " 443\n",  443 },
        { "1",       1 },
        { "65535",   65535 },
        { "0",       9877 },
        { "65536",   9877 },
        { "99999999999", 9877 },
        { "-5",      9877 },
        { "+5",      9877 },
        { "12ab",    9877 },
        { "0x20",    9877 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TembraAudioProcessorEditor::bridgePortFromText (c.text), c.port) << '"' << c.text << '"';
}

// While something listens on the script's port, the windows that the tests and benchmarks open and
// close, the way they open and close them, never connect there: through the host path, linked to
// the stand-in, and as the paint benchmark builds its window.
TEST (EditorBridgePort, NoWindowOfTheTestsOrBenchmarksReachesTheScriptsPort)
{
    testsupport::PortWatch watch (vantor::TcpBridgeClient::defaultPort);
    ASSERT_TRUE (watch.isListening()) << "port 9877 stayed taken by another program";
    ASSERT_NE (TembraAudioProcessorEditor::bridgePortFromEnvironment(), vantor::TcpBridgeClient::defaultPort);

    TembraAudioProcessor processor;
    standin::StandInScript script;
    const testsupport::ClosedPort closedPort;

    for (int round = 0; round < 5; ++round)
    {
        {
            auto editor = editortest::openEditor (processor);
            pumpFor (30);
        }
        {
            auto editor = editortest::openEditor (processor, script);
            ASSERT_TRUE (pumpUntil ([&] { return script.countOfType ("get_session") == (size_t) round + 1; }));
        }
        {
            TembraAudioProcessorEditor editor (processor, closedPort.port());
            editor.getBridge().stop();
        }
        {
            TembraAudioProcessorEditor editor (processor, closedPort.port());
            pumpFor (30);
        }
    }

    pumpFor (200);
    EXPECT_EQ (watch.connectionsFromThisProcess(), 0);

    // The watch does see this process's connections.
    juce::StreamingSocket probe;
    ASSERT_TRUE (probe.connect (TembraAudioProcessorEditor::bridgeHost, vantor::TcpBridgeClient::defaultPort, 1000));
    EXPECT_TRUE (pumpUntil ([&] { return watch.connectionsFromThisProcess() == 1; }));
}
