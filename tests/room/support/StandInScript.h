#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace standin
{

/** A stand-in for the remote script that runs inside the DAW: a TCP server on 127.0.0.1 that speaks
    the bridge protocol (4-byte big-endian length, UTF-8 JSON) and can misbehave on demand.

    Written on plain POSIX sockets and the standard library only, sharing no code with the plug-in's
    client, so that a framing or parsing fault in the client cannot hide behind the same fault here.

    It keeps one connection at a time (a newer one replaces the older), records every frame it
    receives, and answers on its own thread: "get_session" with a "room_state", "ping" as chosen,
    "restore_solo_states" by applying the solo states (and an ack, or refusing them on demand), "transport_play" by echoing it.
    Every other method may be called from the test's thread.
*/
class StandInScript
{
public:
    enum class PingReply
    {
        pong,      // {"type": "pong", ...}
        ackPong,   // {"type": "ack", "pong": true, ...}
        none
    };

    struct Options
    {
        int port = 0;                      // 0: a free port below the ephemeral range
        bool listen = true;                // false: start with no listener on the port
        bool smallReceiveBuffer = false;   // a few KiB, so that a peer that stops reading fills up fast
        bool neverAccept = false;          // a listener with a backlog of one that never accepts
    };

    struct Track
    {
        long long lomId;
        int index;
        std::string name;
        int colour;
        double pan;
        bool mute;
        bool solo;
    };

    struct Received
    {
        int connection;        // 1 for the first accepted connection
        std::string text;
        std::string type;      // "" when the text holds no string "type"
        long long wallMs;      // ms since 1970 when the frame was complete
    };

    StandInScript();
    explicit StandInScript (Options options);
    ~StandInScript();

    int port() const { return listenPort; }

    //==============================================================================
    // Behaviour
    void setPingReply (PingReply reply);
    void setAnswersGetSession (bool shouldAnswer);
    void setAcceptAndClose (bool shouldClose);    // every new connection is closed at once
    void setTracks (std::vector<Track> tracks);
    void stopReadingCurrentConnection();          // the current peer stops reading; later ones read

    /** The next count "restore_solo_states" are refused: not applied, answered with "ok": false. */
    void refuseSoloCommands (int count);

    /** With neverAccept: takes the one place in the accept queue, so that a further connect attempt
        hangs until its time-out (the kernel drops its handshake). */
    void fillAcceptQueue();

    void stopListening();                         // closes the listener and the connection
    void startListening();                        // on the same port

    //==============================================================================
    // The current connection; each returns false when there is none or the send failed.
    bool closeConnection();                       // orderly close (FIN)
    bool resetConnection();                       // abortive close (RST)
    bool sendFrame (const std::string& body);     // header and body in one send
    bool sendRaw (const std::string& bytes);
    bool sendOneByteAtATime (const std::string& bytes);
    bool sendFlood (const std::string& body, int count);

    static std::string header (std::uint32_t length);

    //==============================================================================
    // Observations
    std::vector<Received> received() const;
    std::vector<Received> receivedOfType (const std::string& type) const;
    size_t countOfType (const std::string& type) const;
    int connectionCount() const;
    bool hasConnection() const;
    int malformedFrames() const;                  // bad length, or a body that is no JSON object with a "type"
    std::vector<std::vector<bool>> appliedSoloStates() const;
    std::vector<bool> trackSoloStates() const;    // the tracks' solo flags now, in list order
    std::string roomStateJson() const;

private:
    void serve();
    void acceptOne();
    void readFromConnection();
    void handleFrame (const std::string& body);
    bool sendLocked (const std::string& bytes);
    void closeConnectionLocked (bool abortive);
    void openListenerLocked();
    std::string roomStateJsonLocked() const;

    Options options;
    int listenPort = 0;

    mutable std::mutex mutex;
    int listenFd = -1;
    int fillerFd = -1;
    int connectionFd = -1;
    bool readingCurrent = true;
    std::string inBuffer;
    int connections = 0;
    int malformed = 0;
    PingReply pingReply = PingReply::pong;
    bool answersGetSession = true;
    bool acceptAndClose = false;
    int soloCommandsToRefuse = 0;
    std::vector<Track> tracks;
    std::vector<Received> log;
    std::vector<std::vector<bool>> soloStates;

    std::atomic<bool> quit { false };
    std::thread thread;
};

/** The JSON text of a string: quoted and escaped. */
std::string quoted (const std::string& text);

/** Wall-clock ms since 1970. */
long long wallClockMs();

} // namespace standin
