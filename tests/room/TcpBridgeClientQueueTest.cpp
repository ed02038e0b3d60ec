#include "tests/room/support/BridgeTestSupport.h"
#include "tests/room/support/StandInScript.h"

#include <gtest/gtest.h>

using bridgetest::Harness;
using bridgetest::pumpUntil;
using standin::StandInScript;

// A closing window waits for its last commands: while the link is up, until they are on the wire;
// without a link, not at all, since nothing could send them.
TEST (TcpBridgeClientQueue, WaitUntilQueueSentReturnsOnceTheCommandsAreWritten)
{
    StandInScript script;
    Harness harness;
    harness.start (script.port());
    ASSERT_TRUE (pumpUntil ([&] { return harness.isConnected() && harness.count ("room_state") == 1; }));

    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE (harness.send ("noop").isNotEmpty());

    EXPECT_TRUE (harness.client.waitUntilQueueSent (5000));
    harness.client.stop();

    // Written before the stop, so the stand-in reads every one of them.
    EXPECT_TRUE (pumpUntil ([&] { return script.countOfType ("noop") == 20; }));

    Harness unconnected;
    ASSERT_TRUE (unconnected.send ("noop").isNotEmpty());
    EXPECT_FALSE (unconnected.client.waitUntilQueueSent (5000));
}
