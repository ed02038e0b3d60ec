#pragma once

#include "room/DiagnosticLog.h"
#include "room/TcpBridgeClient.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace bridgetest
{

/** Runs the message loop (the tests' own thread is JUCE's message thread) until the condition holds
    or the time-out passes; returns the condition. Posted closures run while it waits. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

inline void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

/** Short intervals, so that tests run fast; pings are off unless a test turns them on. */
inline vantor::TcpBridgeClient::Timing fastTiming()
{
    vantor::TcpBridgeClient::Timing timing;
    timing.firstReconnectDelayMs = 20;
    timing.maxReconnectDelayMs = 160;
    timing.pingIntervalMs = 3600 * 1000;
    timing.readinessWaitMs = 10;
    timing.frameDeadlineMs = 500;
    timing.ioSliceMs = 10;
    return timing;
}

//==============================================================================
/** The log's entries whose context names the given port, oldest first. */
inline std::vector<vantor::DiagnosticLog::Entry> logFor (int port)
{
    std::vector<vantor::DiagnosticLog::Entry> result;

    for (auto& e : vantor::DiagnosticLog::getInstance().getEntries())
        if (e.context.isObject() && static_cast<int> (e.context["port"]) == port)
            result.push_back (e);

    return result;
}

inline std::vector<vantor::DiagnosticLog::Entry> logFor (int port, const juce::String& message)
{
    std::vector<vantor::DiagnosticLog::Entry> result;

    for (auto& e : logFor (port))
        if (e.message == message)
            result.push_back (e);

    return result;
}

inline juce::int64 stampMs (const vantor::DiagnosticLog::Entry& entry)
{
    return juce::Time::fromISO8601 (entry.timestamp).toMilliseconds();
}

//==============================================================================
/** The client, with what its thread decides written down as it decides it: the delay of each
    back-off wait and the times behind each ping. These are the client's own figures, which a busy
    machine cannot stretch the way it stretches the waits themselves. */
class RecordingClient : public vantor::TcpBridgeClient
{
public:
    struct BackOff
    {
        int delayMs;
        juce::String lastLogged;  // the newest log entry of this client's port when the wait began
    };

    struct Ping
    {
        juce::int64 countedFromMs;
        juce::int64 dueFoundMs;
    };

    using TcpBridgeClient::TcpBridgeClient;

    // The overrides must not run on the bridge thread while this part of the object is destroyed.
    ~RecordingClient() override { stop(); }

    void start (int portToUse)
    {
        port = portToUse;
        TcpBridgeClient::start ("127.0.0.1", portToUse);
    }

    std::vector<BackOff> backOffs() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return waits;
    }

    std::vector<Ping> pings() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return pingTimes;
    }

protected:
    void backOffStarting (int delayMs) override
    {
        const auto entries = logFor (port);
        const std::lock_guard<std::mutex> lock (mutex);
        waits.push_back ({ delayMs, entries.empty() ? juce::String() : entries.back().message });
    }

    void pingDue (juce::int64 countedFromMs, juce::int64 nowMs) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        pingTimes.push_back ({ countedFromMs, nowMs });
    }

private:
    int port = 0;  // set before the thread starts
    mutable std::mutex mutex;
    std::vector<BackOff> waits;
    std::vector<Ping> pingTimes;
};

/** Up to count back-offs from the one numbered `from` (0 for the first), each as its delay and the
    log entry that it followed. */
inline std::vector<std::pair<int, std::string>> backOffsFrom (const RecordingClient& client, size_t from, size_t count)
{
    std::vector<std::pair<int, std::string>> result;
    const auto waits = client.backOffs();

    for (auto i = from; i < waits.size() && i < from + count; ++i)
        result.emplace_back (waits[i].delayMs, waits[i].lastLogged.toStdString());

    return result;
}

/** The same for back-offs that each follow a failed connect attempt, as every back-off should. */
inline std::vector<std::pair<int, std::string>> afterFailedConnects (std::initializer_list<int> delaysMs)
{
    std::vector<std::pair<int, std::string>> result;

    for (const auto delay : delaysMs)
        result.emplace_back (delay, "TCP connect failed");

    return result;
}

//==============================================================================
/** A client wired as the editor wires it: every new connection queues one "get_session", and each
    handler that may run after the harness is gone holds an alive flag and shared records. */
struct Harness
{
    struct Delivery
    {
        std::string handler;
        juce::var argument;
        juce::String ackId;
        bool ackOk = false;
    };

    struct Records
    {
        std::vector<bool> connectionEvents;
        std::vector<Delivery> deliveries;

        std::vector<Delivery> of (const std::string& handler) const
        {
            std::vector<Delivery> result;

            for (const auto& d : deliveries)
                if (d.handler == handler)
                    result.push_back (d);

            return result;
        }
    };

    explicit Harness (vantor::TcpBridgeClient::Timing timing = fastTiming())
        : client (timing)
    {
        auto* c = &client;
        auto flag = alive;
        auto r = records;

        client.onConnectionChanged = [c, flag, r] (bool isConnected)
        {
            r->connectionEvents.push_back (isConnected);

            if (flag->load() && isConnected)
            {
                auto* command = new juce::DynamicObject();
                command->setProperty ("type", "get_session");
                c->sendCommand (juce::var (command));
            }
        };

        const auto record = [r] (std::string name)
        {
            return [r, name] (juce::var argument) { r->deliveries.push_back ({ name, argument, {}, false }); };
        };

        client.onSessionState = record ("session");
        client.onRoomState = record ("room_state");
        client.onNotes = record ("notes");
        client.onMeterExtended = record ("meter_extended");
        client.onDeepAnalysisRequest = record ("deep_analysis_request");
        client.onDeepAnalysisResult = record ("deep_analysis_result");
        client.onScanProgress = record ("scan_progress");
        client.onScanComplete = record ("scan_complete");
        client.onTrackAdded = record ("track_added");
        client.onDeviceInserted = record ("device_inserted");
        client.onClipTriggered = record ("clip_triggered");
        client.onTrackRenamed = record ("track_renamed");
        client.onSelectionChanged = record ("selection_changed");
        client.onDetailClipChanged = record ("detail_clip_changed");
        client.onTransportPlay = record ("transport_play");
        client.onTransportStop = record ("transport_stop");
        client.onTempoChanged = record ("tempo_changed");
        client.onAck = [r] (juce::String id, bool ok, juce::var message)
        {
            r->deliveries.push_back ({ "ack", message, id, ok });
        };
    }

    ~Harness()
    {
        alive->store (false);
        client.stop();
    }

    void start (int port) { client.start (port); }

    bool isConnected() const { return ! records->connectionEvents.empty() && records->connectionEvents.back(); }

    size_t count (const std::string& handler) const { return records->of (handler).size(); }

    juce::String send (const juce::String& type)
    {
        auto* command = new juce::DynamicObject();
        command->setProperty ("type", type);
        return client.sendCommand (juce::var (command));
    }

    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    std::shared_ptr<Records> records = std::make_shared<Records>();
    RecordingClient client;
};

} // namespace bridgetest
