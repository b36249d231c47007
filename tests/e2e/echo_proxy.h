#pragma once
// A half-duplex adapter in front of the slave, on 127.0.0.1: every request the program sends
// comes back to it first (the adapter hears its own transmission), then the slave's reply,
// which a slow slave may send some time after the echo. For Modbus TCP it can instead put in
// front of each reply a copy of it under another transaction id, as a late reply to an
// earlier request would arrive.
#include <atomic>
#include <cstddef>
#include <thread>

namespace tessarin::test {

class EchoProxy {
public:
    enum class Mode { kEcho, kStaleCopies };
    // As the slave port: nothing behind the adapter, so the echo is all that ever comes back.
    static constexpr int kNoSlave = 0;
    explicit EchoProxy(int slavePort, int replyDelayMs = 0, Mode mode = Mode::kEcho)
        : slavePort_(slavePort), replyDelayMs_(replyDelayMs), mode_(mode) {}
    ~EchoProxy();  // stop()
    EchoProxy(const EchoProxy&) = delete;
    EchoProxy& operator=(const EchoProxy&) = delete;

    // Listens on 127.0.0.1 at a free port and serves one program connection at a time.
    bool start();
    void stop();
    int port() const { return port_; }
    // Request bytes sent back to the program so far.
    size_t echoedBytes() const { return echoed_.load(); }
    // Replies sent under another transaction id so far.
    size_t staleCopies() const { return staleCopies_.load(); }

private:
    void run();
    void serve(int program);

    int slavePort_;
    int replyDelayMs_;
    Mode mode_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> echoed_{0};
    std::atomic<size_t> staleCopies_{0};
    std::thread thread_;
};

}  // namespace tessarin::test
