#include "tests/room/support/BridgeTestSupport.h"
#include "tests/room/support/StandInScript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using bridgetest::Harness;
using bridgetest::logFor;
using bridgetest::pumpUntil;
using standin::StandInScript;

namespace
{
    // stop() signals the thread, closes the socket and waits for the thread to end: one that saw
    // the signal ends well within this, where one that missed it would wait out a whole back-off,
    // connect or read.
    constexpr juce::int64 stopBoundMs = 3000;

    juce::int64 timeStop (Harness& harness)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        harness.client.stop();
        return (juce::int64) (juce::Time::getMillisecondCounterHiRes() - start);
    }

    /** Floods the current connection from a thread of its own until destroyed. */
    struct Flooder
    {
        explicit Flooder (StandInScript& s) : script (s), thread ([this] { run(); }) {}

        ~Flooder()
        {
            quit = true;
            thread.join();
        }

        void run()
        {
            while (! quit)
                if (! script.sendFlood (R"({"type": "transport_play", "id": "flood"})", 50))
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));  // no link yet: don't spin
        }

        StandInScript& script;
        std::atomic<bool> quit { false };
        std::thread thread;
    };

    juce::var bulkCommand (size_t numBytes)
    {
        auto* command = new juce::DynamicObject();
        command->setProperty ("type", "bulk");
        command->setProperty ("data", juce::String (std::string (numBytes, 'b')));
        return juce::var (command);
    }
}

//==============================================================================
TEST (TcpBridgeClientStop, ReturnsPromptlyFromABackOffWait)
{
    StandInScript script (StandInScript::Options { 0, false });
    auto timing = bridgetest::fastTiming();
    timing.firstReconnectDelayMs = 60000;
    Harness harness (timing);
    harness.start (script.port());
    ASSERT_TRUE (pumpUntil ([&] { return logFor (script.port(), "TCP connect failed").size() == 1; }));

    EXPECT_LT (timeStop (harness), stopBoundMs);
}

TEST (TcpBridgeClientStop, ReturnsWithinTheConnectTimeOutWhileAConnectHangs)
{
    StandInScript::Options options;
    options.neverAccept = true;
    StandInScript script (options);
    script.fillAcceptQueue();

    Harness harness (bridgetest::fastTiming());  // the product's 2000 ms connect time-out
    harness.start (script.port());
    bridgetest::pumpFor (200);  // the attempt is under way and cannot complete

    EXPECT_LT (timeStop (harness), stopBoundMs);
    EXPECT_TRUE (logFor (script.port(), "TCP connected").empty());
}

TEST (TcpBridgeClientStop, ReturnsPromptlyWhileIdleAndSendsNothingMore)
{
    StandInScript script;
    Harness harness (vantor::TcpBridgeClient::Timing {});  // the product's intervals: a 50 ms pass
    harness.start (script.port());
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") == 1; }));

    EXPECT_LT (timeStop (harness), stopBoundMs);
    ASSERT_TRUE (pumpUntil ([&] { return ! script.hasConnection(); }));  // the script saw the socket close

    const auto framesAtStop = script.received().size();
    EXPECT_EQ (harness.client.sendCommand (juce::JSON::parse ("{\"type\": \"late\"}")).length(), 32);
    bridgetest::pumpFor (100);
    EXPECT_EQ (script.received().size(), framesAtStop);
}

TEST (TcpBridgeClientStop, ReturnsPromptlyWhileAFrameHangsHalfRead)
{
    StandInScript script;
    auto timing = bridgetest::fastTiming();
    timing.frameDeadlineMs = 60000;  // stop must not wait for it
    Harness harness (timing);
    harness.start (script.port());
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") == 1; }));

    script.sendRaw (StandInScript::header (100) + R"({"type": "transport_play")");
    bridgetest::pumpFor (100);

    EXPECT_LT (timeStop (harness), stopBoundMs);
}

TEST (TcpBridgeClientStop, ReturnsPromptlyAndNeverBlocksTheMessageThreadWhileAWriteIsStuck)
{
    StandInScript::Options options;
    options.smallReceiveBuffer = true;
    StandInScript script (options);

    auto timing = bridgetest::fastTiming();
    timing.frameDeadlineMs = 60000;
    Harness harness (timing);
    harness.start (script.port());
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") == 1; }));

    script.stopReadingCurrentConnection();
    harness.client.sendCommand (bulkCommand (8 << 20));
    bridgetest::pumpFor (200);  // the bridge thread is now inside the write, waiting for room

    // The message thread queues while the bridge thread writes: it waits on nothing.
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (harness.send ("queued_meanwhile").isNotEmpty());

    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);  // bound only against a hang

    EXPECT_LT (timeStop (harness), stopBoundMs);
}

TEST (TcpBridgeClientStop, ReturnsPromptlyDuringAFlood)
{
    StandInScript script;
    Harness harness;
    harness.start (script.port());
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") == 1; }));

    {
        Flooder flooder (script);
        ASSERT_TRUE (pumpUntil ([&] { return harness.count ("transport_play") > 100; }));
        EXPECT_LT (timeStop (harness), stopBoundMs);
    }

    bridgetest::pumpFor (50);  // closures posted before the stop still run safely
}

//==============================================================================
// Runs under ThreadSanitizer in the tsan preset.

TEST (TcpBridgeClientStress, StartAndStopManyTimesAgainstAFloodingScript)
{
    StandInScript script;
    Flooder flooder (script);
    std::mt19937 random (7);

    for (int cycle = 0; cycle < 40; ++cycle)
    {
        auto harness = std::make_unique<Harness>();
        harness->start (script.port());
        bridgetest::pumpFor ((int) (random() % 40));

        EXPECT_LT (timeStop (*harness), stopBoundMs) << "cycle " << cycle;
        harness.reset();  // closures of this client may still be queued: they own what they need
    }

    bridgetest::pumpFor (100);
}

TEST (TcpBridgeClientStress, AFloodWaitsForABusyMessageThreadAndLosesNothing)
{
    StandInScript script;
    Harness harness;
    harness.start (script.port());
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") == 1; }));

    constexpr int numFrames = 5000;
    std::atomic<bool> sent { false };
    std::thread sender ([&] { sent = script.sendFlood (R"({"type": "transport_play", "id": "burst"})", numFrames); });

    // The message thread is busy elsewhere while the frames arrive. Posting every one of them would
    // leave it a queue that it cannot empty while the client keeps adding to it.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    EXPECT_LE (harness.count ("transport_play"), (size_t) (2 * vantor::TcpBridgeClient::maxPendingDeliveries));

    sender.join();
    ASSERT_TRUE (sent.load());
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("transport_play") >= (size_t) numFrames; }, 20000));
    bridgetest::pumpFor (50);

    EXPECT_EQ (harness.count ("transport_play"), (size_t) numFrames);
    EXPECT_EQ (script.connectionCount(), 1);
}

TEST (TcpBridgeClientStress, CommandsQueuedEveryMillisecondWhileTheQueueDrains)
{
    StandInScript script;
    Harness harness;
    harness.start (script.port());
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") == 1; }));

    const juce::String padding = juce::String::repeatedString ("p", 2000);  // longer drains overlap more queueing
    std::vector<int> accepted;

    for (int n = 0; n < 1000; ++n)
    {
        auto* command = new juce::DynamicObject();
        command->setProperty ("type", "tick");
        command->setProperty ("n", n);
        command->setProperty ("pad", padding);

        if (harness.client.sendCommand (juce::var (command)).isNotEmpty())
            accepted.push_back (n);

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    ASSERT_TRUE (pumpUntil ([&] { return script.countOfType ("tick") >= accepted.size(); }, 15000));

    const auto got = script.receivedOfType ("tick");
    ASSERT_EQ (got.size(), accepted.size());

    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NE (got[i].text.find ("\"n\": " + std::to_string (accepted[i]) + ","), std::string::npos) << i;

    EXPECT_EQ (script.connectionCount(), 1);
    EXPECT_EQ (script.malformedFrames(), 0);
}
