#pragma once
// Ports on 127.0.0.1 for the peers the tests and benchmarks start (a broker, a slave).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>

namespace tessarin::test {

inline sockaddr_in loopbackAddress(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    return a;
}

// A port nothing listens on now; -1 when none could be had. It lies below the range the
// kernel hands out to outgoing connections, so a peer stopped and started again on it gets
// it back: no connection of another test, nor one to the port itself, can have taken it.
inline int freeLoopbackPort() {
    int ephemeralLow = 32768;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%d", &ephemeralLow) != 1) ephemeralLow = 32768;
        std::fclose(f);
    }
    const int low = 10000, high = ephemeralLow > low + 1000 ? ephemeralLow - 1 : 65535;
    static std::minstd_rand pick(std::random_device{}());
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = low + int(pick() % unsigned(high - low + 1));
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in a = loopbackAddress(port);
        const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (free) return port;
    }
    return -1;
}

// Whether something accepts connections on the port.
inline bool loopbackAccepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopbackAddress(port);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

}  // namespace tessarin::test
