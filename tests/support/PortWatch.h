#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/LoopbackAddress.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport
{

/** Listens on a loopback port and counts the connections made to it, telling those of this process
    from the rest: other programs on a shared machine (another checkout's tests, a DAW's script) may
    reach the same port, and they say nothing about this one.

    A connection counts as this process's when, at the moment it is accepted, its other end is a
    socket that this process holds open (found through /proc/net/tcp and /proc/self/fd). */
class PortWatch
{
public:
    /** Waits up to waitMs for the port to be free: another test program may be watching it. */
    explicit PortWatch (int portToWatch, int waitMs = 30000)
        : port (portToWatch)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (waitMs);

        while (! tryListen() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));

        if (listenFd >= 0)
            thread = std::thread ([this] { run(); });
    }

    ~PortWatch()
    {
        quit = true;

        if (thread.joinable())
            thread.join();

        if (listenFd >= 0)
            ::close (listenFd);
    }

    PortWatch (const PortWatch&) = delete;
    PortWatch& operator= (const PortWatch&) = delete;

    bool isListening() const { return listenFd >= 0; }
    int connectionsFromThisProcess() const { return own.load(); }
    int connectionsFromElsewhere() const { return foreign.load(); }

private:
    bool tryListen()
    {
        listenFd = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt (listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

        auto address = loopbackAddress (port);

        if (::bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
            && ::listen (listenFd, 64) == 0)
            return true;

        ::close (listenFd);
        listenFd = -1;
        return false;
    }

    void run()
    {
        while (! quit)
        {
            pollfd pfd { listenFd, POLLIN, 0 };
            ::poll (&pfd, 1, 5);

            sockaddr_in peer {};
            socklen_t length = sizeof (peer);
            const auto fd = ::accept4 (listenFd, reinterpret_cast<sockaddr*> (&peer), &length, SOCK_CLOEXEC);

            if (fd < 0)
                continue;

            // Attributed before the connection is closed here, so the other end is still open.
            if (isOwnSocket (ntohs (peer.sin_port)))
                ++own;
            else
                ++foreign;

            ::close (fd);
        }
    }

    /** True when this process holds the socket whose local port is peerPort and whose remote port
        is the watched one. */
    bool isOwnSocket (int peerPort) const
    {
        const auto inode = inodeOfClientSocket (peerPort);

        if (inode.empty() || inode == "0")
            return false;

        const auto wanted = "socket:[" + inode + "]";
        bool found = false;

        if (auto* dir = ::opendir ("/proc/self/fd"))
        {
            while (auto* entry = ::readdir (dir))
            {
                char target[64] {};
                const auto path = std::string ("/proc/self/fd/") + entry->d_name;

                if (::readlink (path.c_str(), target, sizeof (target) - 1) > 0 && wanted == target)
                    found = true;
            }

            ::closedir (dir);
        }

        return found;
    }

    std::string inodeOfClientSocket (int peerPort) const
    {
        char local[32], remote[32];
        std::snprintf (local, sizeof (local), "0100007F:%04X", peerPort);
        std::snprintf (remote, sizeof (remote), "0100007F:%04X", port);

        std::ifstream table ("/proc/net/tcp");
        std::string line;

        while (std::getline (table, line))
        {
            std::istringstream fields (line);
            std::string slot, localField, remoteField, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> localField >> remoteField >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;

            if (localField == local && remoteField == remote)
                return inode;
        }

        return {};
    }

    const int port;
    int listenFd = -1;
    std::atomic<bool> quit { false };
    std::atomic<int> own { 0 }, foreign { 0 };
    std::thread thread;
};

} // namespace testsupport
