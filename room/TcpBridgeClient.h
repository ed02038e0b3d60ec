#pragma once

#include "room/BridgeFrameReader.h"
#include "room/BridgeMessage.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace vantor
{

/** The plug-in's connection to the remote script, for as long as an editor is open.

    On its own thread ("Vantor-TcpBridge") it connects to the script and reconnects with a back-off,
    sends the commands that the message thread queued, pings every 5 s, reads frames and dispatches
    them. Answers to its ping are handled on the bridge thread; every other recognised message is
    posted to the message thread as a closure that owns a copy of its handler and the raw text.

    Every read and write on the socket runs in short slices with a deadline and checks the thread's
    exit flag between slices, so a script that goes quiet in the middle of a frame, or stops reading,
    delays neither stop() nor the message thread for long; a write that fails or is cut short closes
    the connection, and what was not sent goes out whole on the next one.

    Calling order: construct; assign handlers; start; sendCommand at any time (message thread); stop;
    reset the handlers; destroy. The handlers are read by the bridge thread without a lock, which is
    safe because they are assigned before start and reset only after stop has returned.
*/
class TcpBridgeClient : public juce::Thread
{
public:
    static constexpr int defaultPort = 9877;
    static constexpr int queueSlots = 64;  // one slot always stays free: at most 63 commands wait

    /** Messages posted to the message thread and not yet handled there. At this many the client
        stops reading until the message thread catches up, so that a script that floods the link
        slows itself down through TCP instead of burying the message thread; it reads again once the
        message thread has handled them all. */
    static constexpr int maxPendingDeliveries = 256;

    /** The client's intervals. The product uses the defaults; tests shorten them. */
    struct Timing
    {
        int firstReconnectDelayMs = 500;   // after a failed connect; doubles on each further failure
        int maxReconnectDelayMs = 10000;
        int connectTimeoutMs = 2000;
        int pingIntervalMs = 5000;
        int readinessWaitMs = 50;          // longest wait for incoming data in one pass
        int frameDeadlineMs = 5000;        // a whole frame must be read or written within this
        int ioSliceMs = 20;                // longest single wait inside a read or write
    };

    TcpBridgeClient();
    explicit TcpBridgeClient (Timing timingToUse);
    ~TcpBridgeClient() override;

    /** Message thread: connects to host at the given port (the product's script listens on 9877);
        starts the thread unless it runs already. */
    void start (const juce::String& hostToUse, int portToUse = defaultPort);

    /** Message thread: ends the thread and the connection. Returns within one I/O slice, or within
        the connect time-out while a connect attempt is under way. */
    void stop();

    /** Message thread: queues a command (an object) and returns its id, or an empty string when the
        command is not an object or the queue is full. An "id" that is a non-empty string is kept;
        otherwise a fresh one is set on the caller's object (in place, or appended last). Never waits
        on the network. */
    juce::String sendCommand (const juce::var& command);

    /** Message thread: waits while the link is up until every queued command has been written to the
        socket, at most timeoutMs. True when the queue is empty. Lets a window that closes get its last
        commands out before stop() drops the link. */
    bool waitUntilQueueSent (int timeoutMs);

    /** A fresh message id: 32 lower-case hex digits of a random version-4 UUID. */
    static juce::String makeCommandId();

    /** What the last pongs reported, and when the last one came (ms since 1970; the thread's start or
        the last connect before any pong). */
    struct PongState
    {
        ScriptInfo script;
        juce::int64 lastPongMs = 0;
    };

    PongState getPongState() const;

    //==============================================================================
    // Handlers, called on the message thread. Payload handlers get the message's "payload"; the
    // others get the whole parsed message unless said otherwise.
    std::function<void (juce::var)> onSessionState;   // "session_state" payload, or an ack's "session"
    std::function<void (juce::var)> onRoomState;
    std::function<void (juce::String id, bool ok, juce::var message)> onAck;
    std::function<void (bool connected)> onConnectionChanged;
    std::function<void (juce::var)> onNotes;          // an ack whose "notes" is an array
    std::function<void (juce::var)> onMeterExtended;       // payload
    std::function<void (juce::var)> onDeepAnalysisRequest; // payload
    std::function<void (juce::var)> onDeepAnalysisResult;  // payload
    std::function<void (juce::var)> onScanProgress;        // payload
    std::function<void (juce::var)> onScanComplete;        // payload
    std::function<void (juce::var)> onTrackAdded;
    std::function<void (juce::var)> onDeviceInserted;
    std::function<void (juce::var)> onClipTriggered;
    std::function<void (juce::var)> onTrackRenamed;
    std::function<void (juce::var)> onSelectionChanged;
    std::function<void (juce::var)> onDetailClipChanged;
    std::function<void (juce::var)> onTransportPlay;
    std::function<void (juce::var)> onTransportStop;
    std::function<void (juce::var)> onTempoChanged;

protected:
    /** Bridge thread: dispatches the text of one received frame. Protected so that a fuzzer can
        feed it texts without a socket. */
    void handleMessage (const juce::String& text);

    /** Bridge thread: a back-off wait of delayMs is about to begin. Does nothing here; a test
        overrides it to read the delays that the client chose, which no scheduler stretches. A
        subclass that overrides it or pingDue must stop the client in its own destructor. */
    virtual void backOffStarting (int delayMs);

    /** Bridge thread: a ping is about to go out. countedFromMs is the time its interval counted
        from (the last ping, or the connect), nowMs the time that found it due; both ms since 1970.
        Does nothing here; a test overrides it. */
    virtual void pingDue (juce::int64 countedFromMs, juce::int64 nowMs);

private:
    using VarHandler = std::function<void (juce::var)>;

    /** What a delivered handler receives of the parsed message. */
    enum class Argument
    {
        payload,
        wholeMessage,
        session
    };

    /** Counts one posted message for as long as any copy of its closure exists. */
    class PendingDelivery
    {
    public:
        explicit PendingDelivery (std::shared_ptr<std::atomic<int>> counterToUse);
        ~PendingDelivery();

    private:
        std::shared_ptr<std::atomic<int>> counter;
        JUCE_DECLARE_NON_COPYABLE (PendingDelivery)
    };

    struct MessageDelivery
    {
        std::shared_ptr<PendingDelivery> pending;
        VarHandler handler;
        juce::String json;
        Argument argument;

        void operator()() const;
    };

    struct AckDelivery
    {
        std::shared_ptr<PendingDelivery> pending;
        std::function<void (juce::String, bool, juce::var)> handler;
        juce::String id;
        bool ok;
        juce::String json;

        void operator()() const;
    };

    struct ConnectionDelivery
    {
        std::function<void (bool)> handler;
        bool connected;

        void operator()() const;
    };

    void run() override;
    void runPass();
    bool tryConnect();
    void waitBeforeReconnect (bool queuedCommandEndsTheWait);
    bool flushOutgoing();
    bool sendPing();
    bool sendFrame (const juce::String& text);
    juce::String readFrame();
    int readSome (void* destination, int maxBytes, juce::int64 deadlineMs);
    bool messageThreadIsBehind();
    std::shared_ptr<PendingDelivery> countDelivery();
    void notePong (const juce::var& message);
    void setConnected (bool isNowConnected);
    void dropConnection (const char* reason);
    void closeSocket();
    juce::var makeEndpointContext() const;

    const Timing timing;
    juce::String host { "127.0.0.1" };
    int port = defaultPort;
    std::atomic<bool> connected { false };

    juce::CriticalSection socketLock;
    std::unique_ptr<juce::StreamingSocket> socket;

    juce::AbstractFifo outgoingFifo { queueSlots };
    std::array<juce::String, (size_t) queueSlots> outgoing;
    juce::CriticalSection queueLock;

    int reconnectDelayMs;
    bool linkHasDeliveredFrame = false;  // bridge thread
    bool backOffBeforeConnect = false;   // bridge thread
    bool waitingForMessageThread = false; // bridge thread
    BridgeFrameReader frameReader;       // bridge thread; the current connection's bytes
    juce::int64 lastPingMs = 0;

    // Shared with the posted closures, which may outlive the client.
    std::shared_ptr<std::atomic<int>> pendingDeliveries = std::make_shared<std::atomic<int>> (0);

    juce::CriticalSection pongLock;      // taken alone, never with another lock
    PongState pong;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TcpBridgeClient)
};

/** Writes as much of the data as the socket takes at once, without waiting, and returns the count
    (0 when the socket's buffer is full) or -1 when the connection failed. On Linux a plain write to a
    connection that the peer has reset raises SIGPIPE, which would kill the host; this never does. */
int sendWithoutSignal (juce::StreamingSocket& socket, const void* data, int numBytes);

} // namespace vantor
