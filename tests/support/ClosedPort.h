#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/LoopbackAddress.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport
{

/** A loopback port that this object holds bound without listening: a connect to it is refused at
    once, and no other program can listen there while the object lives. Test programs point the
    editor's bridge at it, so that a window of theirs never reaches a real script. */
class ClosedPort
{
public:
    ClosedPort()
    {
        fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

        auto address = loopbackAddress (0);
        socklen_t length = sizeof (address);

        if (fd >= 0 && ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
            && ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) == 0)
            number = ntohs (address.sin_port);
    }

    ~ClosedPort()
    {
        if (fd >= 0)
            ::close (fd);
    }

    ClosedPort (const ClosedPort&) = delete;
    ClosedPort& operator= (const ClosedPort&) = delete;

    /** 0 when no port could be bound. */
    int port() const { return number; }

    /** Points every editor that this process builds through its host path (and every bundle it
        loads) at this port. Call before any thread starts: setenv is not safe beside getenv. */
    void exportAsBridgePort() const
    {
        if (number > 0)
            ::setenv ("TEMBRA_BRIDGE_PORT", std::to_string (number).c_str(), 1);
    }

private:
    int fd = -1;
    int number = 0;
};

} // namespace testsupport
