#include "tests/room/support/StandInScript.h"
#include "tests/support/LoopbackAddress.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace standin
{

namespace
{
    // 64u << 20 is 64 MiB; readFromConnection counts a header announcing more than this, or zero,
    // as malformed and drops the connection.
    constexpr std::uint32_t largestAcceptedFrame = 64u << 20;  // the client's commands have no upper bound
    // The most time one sendLocked call may spend pushing out its bytes; past it the call returns
    // false and the rest stays unsent.
    constexpr int sendDeadlineMs = 5000;

    /** A random port below the range that the kernel hands out to outgoing connections. A listener
        on an ephemeral port could find it taken, when listening again, by one of the client's own
        connect attempts, and a client connecting to it while nothing listens could connect to
        itself. */
    int pickPortBelowEphemeralRange()
    {
        // Fallback lower bound, kept when the proc file is missing or its first number cannot be
        // read.
        int low = 32768;

        // On Linux the file's first number is the lowest port of the range used for outgoing
        // connections.
        if (auto* file = std::fopen ("/proc/sys/net/ipv4/ip_local_port_range", "r"))
        {
            if (std::fscanf (file, "%d", &low) != 1)
                low = 32768;

            std::fclose (file);
        }

        // Never the same port twice in one process: the log is process-wide, and a test reads the
        // entries of its own stand-in by port.
        static std::mt19937 random ((unsigned) std::random_device{}());
        static std::set<int> handedOut;
        // Ports are drawn from [first, low): with low 32768, first is 16384 and there are 16384
        // candidates. std::max (1, low - first) keeps the modulus at least one; when low is 2048
        // or less, first is 1024 and the range may shrink to that single port.
        const auto first = std::max (1024, low / 2);

        for (;;)
        {
            const auto port = first + (int) (random() % (unsigned) std::max (1, low - first));

            // insert(...).second is false for a port handed out before, so the loop draws again.
            if (handedOut.insert (port).second)
                return port;
        }
    }

    /** The string value of the first "key": "value" in a JSON text; empty when there is none. */
    std::string stringField (const std::string& json, const std::string& key)
    {
        // Matches the first occurrence of the quoted key anywhere in the text, nested objects
        // included; escapes in the value are not decoded.
        const auto keyText = "\"" + key + "\"";
        auto pos = json.find (keyText);

        if (pos == std::string::npos)
            return {};

        // Only whitespace may sit between the key and its colon; anything else gives an empty
        // result.
        pos = json.find_first_not_of (" \t\r\n", pos + keyText.size());

        if (pos == std::string::npos || json[pos] != ':')
            return {};

        pos = json.find_first_not_of (" \t\r\n", pos + 1);

        if (pos == std::string::npos || json[pos] != '"')
            return {};

        // The value ends at the next double quote, so an escaped quote inside it cuts it short.
        const auto end = json.find ('"', pos + 1);
        return end == std::string::npos ? std::string() : json.substr (pos + 1, end - pos - 1);
    }

    // Reads the first "solo_states" array as booleans in order; an item holding neither "true" nor
    // "false" is skipped, so "[true, 1, false]" yields {true, false}.
    std::vector<bool> soloStatesField (const std::string& json)
    {
        std::vector<bool> states;
        const auto pos = json.find ("\"solo_states\"");

        if (pos == std::string::npos)
            return states;

        const auto open = json.find ('[', pos);
        // When '[' is missing, open is npos and this find returns npos too, so the check below
        // covers both cases.
        const auto close = json.find (']', open);

        if (open == std::string::npos || close == std::string::npos)
            return states;

        const auto list = json.substr (open + 1, close - open - 1);
        size_t start = 0;

        // Splits on commas: "true, false" gives the items "true" and " false", and substring
        // search ignores the spaces.
        while (start < list.size())
        {
            auto end = list.find (',', start);
            end = end == std::string::npos ? list.size() : end;
            const auto item = list.substr (start, end - start);

            if (item.find ("true") != std::string::npos)
                states.push_back (true);
            else if (item.find ("false") != std::string::npos)
                states.push_back (false);

            start = end + 1;
        }

        return states;
    }

    // Checks only that the first and last non-blank characters are braces; a blank body stops at
    // first == npos before body[last] is read.
    bool looksLikeObject (const std::string& body)
    {
        const auto first = body.find_first_not_of (" \t\r\n");
        const auto last = body.find_last_not_of (" \t\r\n");
        return first != std::string::npos && body[first] == '{' && body[last] == '}';
    }

    // Prepends the four-byte big-endian length of the body in bytes, not in characters.
    std::string frame (const std::string& body)
    {
        return StandInScript::header ((std::uint32_t) body.size()) + body;
    }
}

// Escapes only quote and backslash; control characters pass through unchanged.
std::string quoted (const std::string& text)
{
    std::string result = "\"";

    for (const auto c : text)
    {
        if (c == '"' || c == '\\')
            result += '\\';

        result += c;
    }

    return result + "\"";
}

long long wallClockMs()
{
    using namespace std::chrono;
    // System clock, so a clock jump also stretches or shortens the deadline in sendLocked.
    return duration_cast<milliseconds> (system_clock::now().time_since_epoch()).count();
}

//==============================================================================
StandInScript::StandInScript() : StandInScript (Options {})
{
}

StandInScript::StandInScript (Options optionsToUse)
    : options (optionsToUse),
      listenPort (optionsToUse.port),
      tracks ({ { 101, 0, "Kick", 0xff3b30, -0.25, false, false },
                { 102, 1, "Bass", 0x34c759, 0.0, false, false },
                { 103, 2, "Vox", 0x0a84ff, 0.5, true, false } })
{
    {
        // serve is not running yet; the lock is taken because openListenerLocked expects it.
        const std::lock_guard<std::mutex> lock (mutex);

        // Up to 100 attempts: with a fixed options.port the same port is retried, with 0 a fresh
        // random one each time. If all attempts fail, listenFd stays -1 and port() reports the
        // last port tried.
        for (int attempt = 0; listenFd < 0 && attempt < 100; ++attempt)
        {
            if (options.port == 0)
                listenPort = pickPortBelowEphemeralRange();

            openListenerLocked();
        }

        // The listener is opened even with listen false so that a port is claimed; port() then
        // names a port nothing listens on until startListening.
        if (! options.listen)
        {
            ::close (listenFd);
            listenFd = -1;
        }
    }

    // Started last, so serve's first poll already sees the listener.
    thread = std::thread ([this] { serve(); });
}

StandInScript::~StandInScript()
{
    // serve checks quit once per pass, and its poll waits at most 2 ms, so the join returns
    // quickly.
    quit = true;
    thread.join();

    const std::lock_guard<std::mutex> lock (mutex);
    // Safe to touch the descriptors now that the serving thread has ended.
    closeConnectionLocked (false);

    if (listenFd >= 0)
        ::close (listenFd);

    if (fillerFd >= 0)
        ::close (fillerFd);
}

void StandInScript::fillAcceptQueue()
{
    const std::lock_guard<std::mutex> lock (mutex);
    // A blocking socket whose connect result is not checked; fillerFd stays open until the
    // destructor.
    fillerFd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    auto address = testsupport::loopbackAddress (listenPort);
    ::connect (fillerFd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
}

//==============================================================================
void StandInScript::setPingReply (PingReply reply)
{
    const std::lock_guard<std::mutex> lock (mutex);
    pingReply = reply;
}

void StandInScript::setAnswersGetSession (bool shouldAnswer)
{
    const std::lock_guard<std::mutex> lock (mutex);
    answersGetSession = shouldAnswer;
}

void StandInScript::setAcceptAndClose (bool shouldClose)
{
    const std::lock_guard<std::mutex> lock (mutex);
    acceptAndClose = shouldClose;
}

void StandInScript::refuseSoloCommands (int count)
{
    const std::lock_guard<std::mutex> lock (mutex);
    // handleFrame decrements this once for each refused command.
    soloCommandsToRefuse = count;
}

void StandInScript::setTracks (std::vector<Track> newTracks)
{
    const std::lock_guard<std::mutex> lock (mutex);
    tracks = std::move (newTracks);
}

void StandInScript::stopReadingCurrentConnection()
{
    const std::lock_guard<std::mutex> lock (mutex);
    // closeConnectionLocked sets this back to true, so only the current peer goes unread while its
    // data piles up in kernel buffers.
    readingCurrent = false;
}

void StandInScript::stopListening()
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (listenFd >= 0)
    {
        // The serving thread's poll() may hold the socket open past close(): shutdown() ends the
        // listening at once, so no connection lands in a listener that is about to vanish.
        ::shutdown (listenFd, SHUT_RDWR);
        ::close (listenFd);
    }

    listenFd = -1;
    closeConnectionLocked (false);
}

void StandInScript::startListening()
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (listenFd < 0)
        openListenerLocked();
}

void StandInScript::openListenerLocked()
{
    // Non-blocking, so accept4 in acceptOne returns at once when nothing is pending.
    listenFd = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // SO_REUSEADDR lets startListening bind the same port again while old connections are still in
    // TIME_WAIT.
    const int yes = 1;
    ::setsockopt (listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    if (options.smallReceiveBuffer)
    {
        // Set on the listener before listen(); sockets accepted from it take this receive buffer
        // size.
        const int size = 4096;
        ::setsockopt (listenFd, SOL_SOCKET, SO_RCVBUF, &size, sizeof (size));
    }

    auto address = testsupport::loopbackAddress (listenPort);

    // With neverAccept the backlog is 0, and the listener is never polled or accepted from.
    if (::bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listenFd, options.neverAccept ? 0 : 16) != 0)
    {
        ::close (listenFd);
        listenFd = -1;
        return;
    }

    socklen_t length = sizeof (address);
    ::getsockname (listenFd, reinterpret_cast<sockaddr*> (&address), &length);
    // Reads back the bound port; with a fixed port this leaves it unchanged.
    listenPort = ntohs (address.sin_port);
}

//==============================================================================
bool StandInScript::closeConnection()
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Records whether a connection existed before closing, which becomes the return value.
    const auto had = connectionFd >= 0;
    closeConnectionLocked (false);
    return had;
}

bool StandInScript::resetConnection()
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto had = connectionFd >= 0;
    closeConnectionLocked (true);
    return had;
}

bool StandInScript::sendFrame (const std::string& body)
{
    const std::lock_guard<std::mutex> lock (mutex);
    return sendLocked (frame (body));
}

bool StandInScript::sendRaw (const std::string& bytes)
{
    const std::lock_guard<std::mutex> lock (mutex);
    return sendLocked (bytes);
}

bool StandInScript::sendOneByteAtATime (const std::string& bytes)
{
    // The lock is held for the whole run, so the serving thread neither reads nor answers
    // meanwhile; n bytes take at least n × 300 µs.
    const std::lock_guard<std::mutex> lock (mutex);

    for (const auto c : bytes)
    {
        if (! sendLocked (std::string (1, c)))
            return false;

        // A short pause lets each byte leave as a segment of its own instead of coalescing.
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }

    return true;
}

bool StandInScript::sendFlood (const std::string& body, int count)
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto oneFrame = frame (body);

    // Stops at the first failed send, which may leave a partial frame on the wire.
    for (int i = 0; i < count; ++i)
        if (! sendLocked (oneFrame))
            return false;

    return true;
}

std::string StandInScript::header (std::uint32_t length)
{
    // Big-endian: a length of 300 gives the bytes 0, 0, 1, 44.
    return { (char) (length >> 24), (char) (length >> 16), (char) (length >> 8), (char) length };
}

//==============================================================================
std::vector<StandInScript::Received> StandInScript::received() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return log;
}

std::vector<StandInScript::Received> StandInScript::receivedOfType (const std::string& type) const
{
    std::vector<Received> result;

    // received() copies the log under its own lock, so this method takes none itself.
    for (auto& r : received())
        if (r.type == type)
            result.push_back (r);

    return result;
}

size_t StandInScript::countOfType (const std::string& type) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return (size_t) std::count_if (log.begin(), log.end(), [&type] (const Received& r) { return r.type == type; });
}

int StandInScript::connectionCount() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return connections;
}

bool StandInScript::hasConnection() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return connectionFd >= 0;
}

int StandInScript::malformedFrames() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return malformed;
}

std::vector<std::vector<bool>> StandInScript::appliedSoloStates() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return soloStates;
}

std::vector<bool> StandInScript::trackSoloStates() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    std::vector<bool> result;

    for (const auto& t : tracks)
        result.push_back (t.solo);

    return result;
}

std::string StandInScript::roomStateJson() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return roomStateJsonLocked();
}

std::string StandInScript::roomStateJsonLocked() const
{
    std::string list;

    for (const auto& t : tracks)
    {
        list += (list.empty() ? "" : ", ");
        // std::to_string prints doubles with six decimals, e.g. a pan of -0.25 becomes -0.250000,
        // and colour as a decimal integer.
        list += "{\"lom_id\": " + std::to_string (t.lomId) + ", \"index\": " + std::to_string (t.index)
              + ", \"name\": " + quoted (t.name) + ", \"color\": " + std::to_string (t.colour)
              + ", \"pan\": " + std::to_string (t.pan) + ", \"output_meter_level\": 0.5"
              + ", \"mute\": " + (t.mute ? "true" : "false") + ", \"solo\": " + (t.solo ? "true" : "false") + "}";
    }

    // The id is always the empty string.
    return "{\"type\": \"room_state\", \"id\": \"\", \"payload\": {\"tracks\": [" + list + "]}}";
}

//==============================================================================
void StandInScript::serve()
{
    while (! quit)
    {
        pollfd fds[2] {};
        nfds_t count = 0;

        {
            const std::lock_guard<std::mutex> lock (mutex);

            // With neverAccept the listener is left out, so connections wait in the backlog.
            if (listenFd >= 0 && ! options.neverAccept)
                fds[count++] = { listenFd, POLLIN, 0 };

            // A connection that is not being read is left out, or its unread data would wake poll
            // on every pass.
            if (connectionFd >= 0 && readingCurrent)
                fds[count++] = { connectionFd, POLLIN, 0 };
        }

        // Only a hint: the descriptors may change meanwhile, so everything below is non-blocking and
        // looks at the current ones again under the lock.
        ::poll (fds, count, 2);

        const std::lock_guard<std::mutex> lock (mutex);
        // Both run on every pass, whether or not poll reported anything ready.
        acceptOne();
        readFromConnection();
    }
}

void StandInScript::acceptOne()
{
    if (listenFd < 0 || options.neverAccept)
        return;

    const auto fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);

    if (fd < 0)
        return;

    // Counted before the acceptAndClose check, so connections closed at once still raise the
    // number that Received.connection records.
    ++connections;

    if (acceptAndClose)
    {
        ::close (fd);
        return;
    }

    // A newer connection replaces the older one, which gets an orderly close.
    closeConnectionLocked (false);
    const int yes = 1;
    ::setsockopt (fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof (yes));
    connectionFd = fd;
    readingCurrent = true;
    inBuffer.clear();
}

void StandInScript::readFromConnection()
{
    if (connectionFd < 0 || ! readingCurrent)
        return;

    char buffer[65536];
    bool peerHasClosed = false;

    for (;;)
    {
        const auto got = ::recv (connectionFd, buffer, sizeof (buffer), MSG_DONTWAIT);

        // 0 is an orderly close, and any error other than would-block or interrupt is treated like
        // one; EINTR falls through to the break below and ends this read pass.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        {
            peerHasClosed = true;
            break;
        }

        if (got < 0)
            break;

        inBuffer.append (buffer, (size_t) got);
    }

    while (connectionFd >= 0 && inBuffer.size() >= 4)
    {
        // Each byte is cast to uint8_t first, so a negative char does not sign-extend into the
        // length.
        const auto length = ((std::uint32_t) (std::uint8_t) inBuffer[0] << 24) | ((std::uint32_t) (std::uint8_t) inBuffer[1] << 16)
                          | ((std::uint32_t) (std::uint8_t) inBuffer[2] << 8) | (std::uint32_t) (std::uint8_t) inBuffer[3];

        if (length == 0 || length > largestAcceptedFrame)
        {
            ++malformed;
            closeConnectionLocked (false);
            return;
        }

        // An incomplete frame stays in inBuffer until more bytes arrive on a later pass.
        if (inBuffer.size() < 4 + (size_t) length)
            break;

        const auto body = inBuffer.substr (4, length);
        inBuffer.erase (0, 4 + (size_t) length);
        handleFrame (body);
    }

    // The frames that arrived together with the peer's close were sent whole before it: they count.
    if (peerHasClosed)
        closeConnectionLocked (false);
}

void StandInScript::handleFrame (const std::string& body)
{
    const auto type = stringField (body, "type");
    const auto id = stringField (body, "id");

    // A malformed body is still logged and answered according to whatever type was found.
    if (type.empty() || ! looksLikeObject (body))
        ++malformed;

    // connections was incremented when this connection was accepted, so the entry carries the
    // current connection's number.
    log.push_back ({ connections, body, type, wallClockMs() });

    // The first matching branch wins; a ping with PingReply::none and any unknown type are only
    // logged.
    if (type == "get_session" && answersGetSession)
    {
        sendLocked (frame (roomStateJsonLocked()));
    }
    else if (type == "ping" && pingReply == PingReply::pong)
    {
        sendLocked (frame ("{\"type\": \"pong\", \"id\": " + quoted (id)
                           + ", \"rs_version\": \"2.1.0\", \"rs_build\": \"standin-7\", \"rs_stale\": false}"));
    }
    else if (type == "ping" && pingReply == PingReply::ackPong)
    {
        sendLocked (frame ("{\"type\": \"ack\", \"id\": " + quoted (id) + ", \"pong\": true, \"ok\": true}"));
    }
    else if (type == "restore_solo_states")
    {
        // A refused command is logged, but it is neither recorded in soloStates nor applied to the
        // tracks.
        if (soloCommandsToRefuse > 0)
        {
            --soloCommandsToRefuse;
            sendLocked (frame ("{\"type\": \"ack\", \"id\": " + quoted (id) + ", \"ok\": false}"));
            return;
        }

        const auto states = soloStatesField (body);
        soloStates.push_back (states);

        // States are matched by each track's index, not its list position; tracks whose index is
        // outside the list keep their flag.
        for (auto& t : tracks)
            if (t.index >= 0 && (size_t) t.index < states.size())
                t.solo = states[(size_t) t.index];

        sendLocked (frame ("{\"type\": \"ack\", \"id\": " + quoted (id) + ", \"ok\": true}"));
    }
    else if (type == "transport_play")
    {
        sendLocked (frame ("{\"type\": \"transport_play\", \"id\": " + quoted (id) + ", \"payload\": {\"playing\": true}}"));
    }
}

bool StandInScript::sendLocked (const std::string& bytes)
{
    if (connectionFd < 0)
        return false;

    // The deadline is per call, starting when the call begins.
    const auto deadline = wallClockMs() + sendDeadlineMs;
    size_t sent = 0;

    while (sent < bytes.size())
    {
        if (wallClockMs() > deadline)
            return false;

        pollfd pfd { connectionFd, POLLOUT, 0 };
        ::poll (&pfd, 1, 10);

        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error, and so a false return,
        // rather than SIGPIPE.
        const auto n = ::send (connectionFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;

        if (n > 0)
            sent += (size_t) n;
    }

    return true;
}

void StandInScript::closeConnectionLocked (bool abortive)
{
    if (connectionFd < 0)
        return;

    if (abortive)
    {
        // A linger of zero seconds makes close() send RST and discard unsent data.
        const linger hardClose { 1, 0 };
        ::setsockopt (connectionFd, SOL_SOCKET, SO_LINGER, &hardClose, sizeof (hardClose));
    }

    ::close (connectionFd);
    connectionFd = -1;
    // Reset so that the next connection is read, and cleared so that a partial frame cannot carry
    // over into it.
    readingCurrent = true;
    inBuffer.clear();
}

} // namespace standin
