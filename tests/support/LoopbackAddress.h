#pragma once

#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace testsupport
{

/** 127.0.0.1 at the given port (0: any free port, for bind), as the socket calls take it. */
inline sockaddr_in loopbackAddress (int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((std::uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    return address;
}

} // namespace testsupport
