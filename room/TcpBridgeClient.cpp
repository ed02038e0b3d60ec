#include "room/TcpBridgeClient.h"

#include "room/DiagnosticLog.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD || JUCE_ANDROID
 #include <cerrno>
 #include <sys/socket.h>
#endif

namespace vantor
{

namespace
{
    juce::int64 nowMs()
    {
        return juce::Time::currentTimeMillis();
    }

    int sliceMs (juce::int64 remainingMs, int maxSliceMs)
    {
        return (int) juce::jlimit<juce::int64> (0, maxSliceMs, remainingMs);
    }
}

int sendWithoutSignal (juce::StreamingSocket& socket, const void* data, int numBytes)
{
   #if JUCE_LINUX || JUCE_BSD || JUCE_ANDROID
    for (;;)
    {
        const auto written = ::send (socket.getRawSocketHandle(), data, (size_t) numBytes, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (written >= 0)
            return (int) written;

        if (errno == EINTR)
            continue;

        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    }
   #else
    // Other platforms raise no SIGPIPE; callers only write after the socket reported room.
    return socket.write (data, numBytes);
   #endif
}

//==============================================================================
TcpBridgeClient::TcpBridgeClient()
    : TcpBridgeClient (Timing {})
{
}

TcpBridgeClient::TcpBridgeClient (Timing timingToUse)
    : juce::Thread ("Vantor-TcpBridge"),
      timing (timingToUse),
      reconnectDelayMs (timingToUse.firstReconnectDelayMs)
{
}

TcpBridgeClient::~TcpBridgeClient()
{
    stop();
}

void TcpBridgeClient::start (const juce::String& hostToUse, int portToUse)
{
    host = hostToUse;
    port = portToUse;

    if (! isThreadRunning())
        startThread (juce::Thread::Priority::low);
}

void TcpBridgeClient::stop()
{
    signalThreadShouldExit();
    notify();

    // The bridge thread holds socketLock for one I/O slice at most once it has been told to exit,
    // or for the rest of a connect attempt.
    {
        const juce::ScopedLock sl (socketLock);

        if (socket != nullptr)
            socket->close();
    }

    // Told to exit, with its socket closed, the thread ends within one I/O slice or its connect's
    // time-out once it runs; on a machine loaded far past its cores a low-priority thread can wait
    // longer than any fixed time for that. Killing it then unwinds it by force, which takes the
    // host down with it, so this waits for it to end.
    stopThread (-1);

    const juce::ScopedLock sl (socketLock);
    socket.reset();
}

juce::String TcpBridgeClient::sendCommand (const juce::var& command)
{
    auto* object = command.getDynamicObject();

    if (object == nullptr)
        return {};

    const auto existingId = object->getProperty ("id");
    const auto id = existingId.isString() && existingId.toString().isNotEmpty() ? existingId.toString()
                                                                               : makeCommandId();
    object->setProperty ("id", id);
    const auto text = juce::JSON::toString (command, true);

    {
        const juce::ScopedLock sl (queueLock);

        if (outgoingFifo.getFreeSpace() == 0)
        {
            auto* context = new juce::DynamicObject();
            const juce::var contextHolder (context);
            context->setProperty ("queue_size", queueSlots);
            context->setProperty ("cmd_id", id);
            DiagnosticLog::getInstance().warning ("TCP command queue full", contextHolder);
            return {};
        }

        const auto scope = outgoingFifo.write (1);
        outgoing[(size_t) scope.startIndex1] = text;
    }

    notify();  // ends a back-off wait: a queued command is worth a connect attempt
    return id;
}

bool TcpBridgeClient::waitUntilQueueSent (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        {
            const juce::ScopedLock sl (queueLock);

            if (outgoingFifo.getNumReady() == 0)
                return true;
        }

        if (! connected.load() || ! isThreadRunning() || juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::Thread::sleep (1);
    }
}

juce::String TcpBridgeClient::makeCommandId()
{
    return juce::Uuid().toString();
}

TcpBridgeClient::PongState TcpBridgeClient::getPongState() const
{
    const juce::ScopedLock sl (pongLock);
    return pong;
}

//==============================================================================
void TcpBridgeClient::run()
{
    {
        const juce::ScopedLock sl (pongLock);
        pong.lastPongMs = nowMs();
    }

    while (! threadShouldExit())
        runPass();

    closeSocket();
}

void TcpBridgeClient::runPass()
{
    if (! connected.load())
    {
        if (backOffBeforeConnect)
        {
            // The script took the connection and dropped it without a word: a queued command is
            // no reason to try again sooner, or each attempt's own "get_session" would end the wait.
            backOffBeforeConnect = false;
            waitBeforeReconnect (false);

            if (threadShouldExit())
                return;
        }

        if (! tryConnect())
        {
            waitBeforeReconnect (true);
            return;
        }

        // The link is announced only once the commands that waited for it are sent: the owner's
        // answer to the announcement (its "get_session") then finds room in the queue, however full
        // it was, and goes out after them. A link lost in this first drain is never announced.
        if (! flushOutgoing())
            return;

        setConnected (true);
    }
    else if (! flushOutgoing())
    {
        return;
    }

    if (const auto now = nowMs(); now - lastPingMs >= timing.pingIntervalMs)
    {
        pingDue (lastPingMs, now);
        lastPingMs = now;

        if (! sendPing())
        {
            dropConnection ("write_failed");
            return;
        }
    }

    if (messageThreadIsBehind())
    {
        wait (timing.readinessWaitMs);
        return;
    }

    int readiness = 0;

    {
        const juce::ScopedLock sl (socketLock);

        if (socket == nullptr || ! socket->isConnected())
        {
            setConnected (false);
            return;
        }

        readiness = socket->waitUntilReady (true, timing.readinessWaitMs);
    }

    if (readiness == 0)
        return;

    // A wait that fails at once would fail again on every pass and spin the thread: the socket
    // has an error, so the link is gone.
    if (readiness < 0)
    {
        dropConnection ("wait_failed");
        return;
    }

    const auto text = readFrame();

    if (text.isEmpty())
    {
        dropConnection ("read_failed");
        return;
    }

    if (! linkHasDeliveredFrame)
    {
        linkHasDeliveredFrame = true;
        reconnectDelayMs = timing.firstReconnectDelayMs;
    }

    handleMessage (text);
}

bool TcpBridgeClient::tryConnect()
{
    {
        const juce::ScopedLock sl (socketLock);
        socket = std::make_unique<juce::StreamingSocket>();

        if (! socket->connect (host, port, timing.connectTimeoutMs))
        {
            DiagnosticLog::getInstance().warning ("TCP connect failed", makeEndpointContext());
            socket.reset();
            return false;
        }

        DiagnosticLog::getInstance().info ("TCP connected", makeEndpointContext());
    }

    linkHasDeliveredFrame = false;
    frameReader.reset();
    lastPingMs = nowMs();

    const juce::ScopedLock sl (pongLock);
    pong.lastPongMs = lastPingMs;
    return true;
}

void TcpBridgeClient::waitBeforeReconnect (bool queuedCommandEndsTheWait)
{
    backOffStarting (reconnectDelayMs);
    const auto endMs = nowMs() + reconnectDelayMs;

    for (;;)
    {
        const auto remainingMs = endMs - nowMs();

        if (remainingMs <= 0 || threadShouldExit())
            break;

        if (wait ((double) remainingMs) && queuedCommandEndsTheWait)
            break;
    }

    reconnectDelayMs = juce::jmin (reconnectDelayMs * 2, timing.maxReconnectDelayMs);
}

void TcpBridgeClient::backOffStarting (int)
{
}

void TcpBridgeClient::pingDue (juce::int64, juce::int64)
{
}

bool TcpBridgeClient::flushOutgoing()
{
    // The texts are copied out and sent without queueLock, so that sendCommand on the message thread
    // never waits for the network. Only this thread consumes, and the message thread stores only into
    // free slots, so the slots being sent stay untouched until they are marked consumed.
    std::array<juce::String, (size_t) queueSlots> batch;
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;

    {
        const juce::ScopedLock sl (queueLock);
        outgoingFifo.prepareToRead (outgoingFifo.getNumReady(), start1, size1, start2, size2);

        for (int i = 0; i < size1 + size2; ++i)
            batch[(size_t) i] = outgoing[(size_t) (i < size1 ? start1 + i : start2 + i - size1)];
    }

    const auto numQueued = size1 + size2;
    int numSent = 0;

    while (numSent < numQueued && sendFrame (batch[(size_t) numSent]))
        ++numSent;

    if (numSent > 0)
    {
        const juce::ScopedLock sl (queueLock);

        for (int i = 0; i < numSent; ++i)
            outgoing[(size_t) (i < size1 ? start1 + i : start2 + i - size1)] = {};

        outgoingFifo.finishedRead (numSent);
    }

    // Some of the failed frame may be on the wire already: only a new connection gives the script
    // a clean stream, on which the command goes out whole.
    if (numSent < numQueued)
    {
        dropConnection ("write_failed");
        return false;
    }

    return true;
}

bool TcpBridgeClient::sendPing()
{
    return sendFrame (BridgeMessage::makePing (makeCommandId()).toJson());
}

bool TcpBridgeClient::sendFrame (const juce::String& text)
{
    const auto frame = makeFrame (text);
    const auto* data = static_cast<const char*> (frame.getData());
    const auto numBytes = frame.getSize();
    const auto deadlineMs = nowMs() + timing.frameDeadlineMs;

    const juce::ScopedLock sl (socketLock);
    size_t numWritten = 0;

    while (numWritten < numBytes)
    {
        const auto remainingMs = deadlineMs - nowMs();

        if (threadShouldExit() || remainingMs <= 0 || socket == nullptr || ! socket->isConnected())
            return false;

        const auto ready = socket->waitUntilReady (false, sliceMs (remainingMs, timing.ioSliceMs));

        if (ready < 0)
            return false;

        if (ready == 0)
            continue;

        constexpr size_t maxChunk = 1 << 20;
        const auto written = sendWithoutSignal (*socket, data + numWritten,
                                                (int) juce::jmin (maxChunk, numBytes - numWritten));

        if (written < 0)
            return false;

        numWritten += (size_t) written;
    }

    return true;
}

juce::String TcpBridgeClient::readFrame()
{
    // Asks the socket for no more than the frame still lacks, so the next frame's bytes wait there
    // and a frame arrives whole within its own deadline.
    const auto deadlineMs = nowMs() + timing.frameDeadlineMs;
    std::array<char, 16384> chunk;

    for (;;)
    {
        if (auto text = frameReader.nextFrame())
            return *text;

        if (frameReader.hasFailed())
            return {};

        const auto wanted = (int) juce::jmin (chunk.size(), frameReader.bytesToCompleteFrame());
        int received = 0;

        {
            const juce::ScopedLock sl (socketLock);
            received = readSome (chunk.data(), wanted, deadlineMs);
        }

        if (received <= 0)
            return {};

        frameReader.append (chunk.data(), (size_t) received);
    }
}

int TcpBridgeClient::readSome (void* destination, int maxBytes, juce::int64 deadlineMs)
{
    for (;;)
    {
        const auto remainingMs = deadlineMs - nowMs();

        if (threadShouldExit() || remainingMs <= 0 || socket == nullptr || ! socket->isConnected())
            return -1;

        const auto ready = socket->waitUntilReady (true, sliceMs (remainingMs, timing.ioSliceMs));

        if (ready < 0)
            return -1;

        if (ready == 0)
            continue;

        const auto received = socket->read (destination, maxBytes, false);

        // Readable yet empty: the script closed or reset the connection.
        return received > 0 ? received : -1;
    }
}

//==============================================================================
bool TcpBridgeClient::messageThreadIsBehind()
{
    // Reading resumes only once everything posted was handled: while the client keeps adding, the
    // message thread never finds its queue empty and never gets back to painting.
    const auto pending = pendingDeliveries->load();

    if (pending >= maxPendingDeliveries)
        waitingForMessageThread = true;
    else if (pending == 0)
        waitingForMessageThread = false;

    return waitingForMessageThread;
}

std::shared_ptr<TcpBridgeClient::PendingDelivery> TcpBridgeClient::countDelivery()
{
    return std::make_shared<PendingDelivery> (pendingDeliveries);
}

void TcpBridgeClient::handleMessage (const juce::String& text)
{
    const auto parsed = parseBridgeJson (text);

    if (! isJsonObject (parsed))
        return;

    const auto envelope = BridgeMessage::fromParsed (parsed);

    if (! envelope.has_value())
        return;

    const auto& type = envelope->type;

    const auto post = [this, &text] (const VarHandler& handler, Argument argument)
    {
        juce::MessageManager::callAsync (MessageDelivery { countDelivery(), handler, text, argument });
    };

    if (type == "pong")
    {
        notePong (parsed);
        return;
    }

    if (type == "ack")
    {
        if (ackCountsAsPong (parsed))
            notePong (parsed);

        if (! parsed["session"].isVoid())
            post (onSessionState, Argument::session);

        const auto ok = ackSucceeded (parsed);

        if (parsed["notes"].isArray())
            post (onNotes, Argument::wholeMessage);

        juce::MessageManager::callAsync (AckDelivery { countDelivery(), onAck, envelope->id, ok, text });
        return;
    }

    if (type == "error")
        return;

    struct Route
    {
        const char* type;
        VarHandler TcpBridgeClient::* handler;
        Argument argument;
    };

    static const Route routes[] = {
        { "session_state",         &TcpBridgeClient::onSessionState,        Argument::payload },
        { "room_state",            &TcpBridgeClient::onRoomState,           Argument::wholeMessage },
        { "meter_extended",        &TcpBridgeClient::onMeterExtended,       Argument::payload },
        { "deep_analysis_request", &TcpBridgeClient::onDeepAnalysisRequest, Argument::payload },
        { "deep_analysis_result",  &TcpBridgeClient::onDeepAnalysisResult,  Argument::payload },
        { "scan_progress",         &TcpBridgeClient::onScanProgress,        Argument::payload },
        { "scan_complete",         &TcpBridgeClient::onScanComplete,        Argument::payload },
        { "track_added",           &TcpBridgeClient::onTrackAdded,          Argument::wholeMessage },
        { "device_inserted",       &TcpBridgeClient::onDeviceInserted,      Argument::wholeMessage },
        { "clip_triggered",        &TcpBridgeClient::onClipTriggered,       Argument::wholeMessage },
        { "track_renamed",         &TcpBridgeClient::onTrackRenamed,        Argument::wholeMessage },
        { "selection_changed",     &TcpBridgeClient::onSelectionChanged,    Argument::wholeMessage },
        { "detail_clip_changed",   &TcpBridgeClient::onDetailClipChanged,   Argument::wholeMessage },
        { "transport_play",        &TcpBridgeClient::onTransportPlay,       Argument::wholeMessage },
        { "transport_stop",        &TcpBridgeClient::onTransportStop,       Argument::wholeMessage },
        { "tempo_changed",         &TcpBridgeClient::onTempoChanged,        Argument::wholeMessage },
    };

    for (const auto& route : routes)
    {
        if (type == route.type)
        {
            post (this->*(route.handler), route.argument);
            return;
        }
    }
}

void TcpBridgeClient::notePong (const juce::var& message)
{
    const juce::ScopedLock sl (pongLock);
    pong.lastPongMs = nowMs();
    readPongInfo (message, pong.script);
}

void TcpBridgeClient::setConnected (bool isNowConnected)
{
    if (connected.exchange (isNowConnected) == isNowConnected)
        return;

    // Commands queued while the link was up raised the thread's event although the drain, not a
    // wait, took them: left set, it would end the first back-off wait after this link at once.
    if (! isNowConnected)
        wait (0);

    juce::MessageManager::callAsync (ConnectionDelivery { onConnectionChanged, isNowConnected });
}

void TcpBridgeClient::dropConnection (const char* reason)
{
    auto context = makeEndpointContext();
    context.getDynamicObject()->setProperty ("reason", reason);
    DiagnosticLog::getInstance().warning ("TCP connection lost", context);

    closeSocket();
    setConnected (false);

    // A link that ended before the script said anything counts as a failed attempt, so that a
    // script that accepts and drops every connection meets the back-off instead of a connect storm.
    backOffBeforeConnect = ! linkHasDeliveredFrame;
}

void TcpBridgeClient::closeSocket()
{
    const juce::ScopedLock sl (socketLock);

    if (socket != nullptr)
    {
        socket->close();
        socket.reset();
    }
}

juce::var TcpBridgeClient::makeEndpointContext() const
{
    auto* context = new juce::DynamicObject();
    const juce::var holder (context);
    context->setProperty ("host", host);
    context->setProperty ("port", port);
    return holder;
}

//==============================================================================
TcpBridgeClient::PendingDelivery::PendingDelivery (std::shared_ptr<std::atomic<int>> counterToUse)
    : counter (std::move (counterToUse))
{
    ++*counter;
}

TcpBridgeClient::PendingDelivery::~PendingDelivery()
{
    --*counter;
}

void TcpBridgeClient::MessageDelivery::operator()() const
{
    if (! handler)
        return;

    const auto parsed = parseBridgeJson (json);

    switch (argument)
    {
        case Argument::payload:
            handler (isJsonObject (parsed) ? parsed["payload"] : parsed);
            break;

        case Argument::wholeMessage:
            handler (parsed);
            break;

        case Argument::session:
            if (isJsonObject (parsed))
                handler (parsed["session"]);
            break;
    }
}

void TcpBridgeClient::AckDelivery::operator()() const
{
    if (handler)
        handler (id, ok, parseBridgeJson (json));
}

void TcpBridgeClient::ConnectionDelivery::operator()() const
{
    if (handler)
        handler (connected);
}

} // namespace vantor
