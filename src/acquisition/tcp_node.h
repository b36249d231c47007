#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "acquisition/transport.h"

namespace tessarin {

// The TCP client connection to an Ethernet node; frames go out as they are, without a header.
class TcpNode final : public Transport {
public:
    static constexpr int kConnectTimeoutMs = 3000;

    // `address` is the dotted remote ("192.168.1.10"). `pumpEvents`, when set, runs between the
    // short waits of open() so a window stays responsive while the connect is under way.
    TcpNode(std::string address, int port, std::function<void()> pumpEvents,
            int connectTimeoutMs = kConnectTimeoutMs);
    ~TcpNode() override;
    TcpNode(const TcpNode&) = delete;
    TcpNode& operator=(const TcpNode&) = delete;

    // True once connected within the time-out; false for a refused, unreachable or silent node.
    bool open() override;
    // The same connect without pumping events, ended early once `stop` says so.
    bool openUnlessStopped(const StopRequested& stop) override;
    bool close() override;
    bool isOpen() const override { return fd_.load(std::memory_order_relaxed) >= 0; }
    // Also notices an orderly shutdown by the node, which then counts as lost.
    int bytesWaiting() override;
    int read(uint8_t* buffer, int max) override;
    // One send of the whole frame; never raises SIGPIPE.
    bool write(const uint8_t* data, int size) override;
    // Receives and drops what the socket holds, without blocking.
    int discardInput() override;
    bool waitForInput(Clock& clock, int64_t deadline, WakeSignal& wake) override;
    // Within kEmptiedWindow of a read or discard that found the socket empty.
    bool emptiedJustNow() const override;
    bool lost() const override { return lost_.load(std::memory_order_relaxed); }
    // A new connection to the same remote, within the time-out and without pumping events;
    // the wait for it ends early once `stop` says so.
    ReconnectOutcome reconnect(const StopRequested& stop) override;

    // A socket has no character time. What arrives this soon after a read emptied it would
    // as likely arrive just after a look meant to catch it: the look is not worth its system
    // call. Only the polling thread's handling of the reply read runs in between.
    static constexpr std::chrono::microseconds kEmptiedWindow{200};

    const std::string& address() const { return address_; }
    int port() const { return port_; }

private:
    ReconnectOutcome connect(const std::function<void()>& pump, const StopRequested& stop);
    bool firstConnect(const std::function<void()>& pump, const StopRequested& stop);
    void noteError(int error);
    bool peerClosed(int fd);

    std::string address_;
    int port_;
    std::function<void()> pumpEvents_;
    int connectTimeoutMs_;
    std::atomic<int> fd_{-1};
    std::atomic<bool> lost_{false};
    std::chrono::steady_clock::time_point emptiedAt_{};  // polling thread, or while it is paused
};

}  // namespace tessarin
