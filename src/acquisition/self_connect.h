#pragma once
#include <sys/socket.h>

#include <cstring>

namespace tessarin {

// A connect to a loopback port nothing listens on can be given that very port as its own
// (TCP's simultaneous open) and then succeeds, to itself: it would read its own requests as
// answers and hold the port against the peer that wants it back.
inline bool ConnectedToItself(int fd) {
    sockaddr_storage local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return false;
    return localLength == peerLength && std::memcmp(&local, &peer, localLength) == 0;
}

}  // namespace tessarin
