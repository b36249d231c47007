#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct ssl_st;
struct ssl_ctx_st;

namespace tessarin {

// The client side of TLS as a transform over memory: what came from the socket goes in,
// what is due on the socket comes out, and the owner does every read and write itself. The
// broker is always verified: its chain against the CA file (the system's CAs without one)
// and its certificate against the host name or address it was asked for.
class TlsSession {
public:
    TlsSession() = default;
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;
    ~TlsSession();

    // False with the reason when the files cannot be used.
    bool start(const std::string& host, const std::string& caFile, const std::string& certFile,
               const std::string& keyFile, std::string& why);

    enum class Step { kMore, kDone, kFailed };
    // Moves the handshake on with what came so far; kFailed: failure() says why.
    Step handshake();
    // Bytes from the socket.
    void received(const uint8_t* data, size_t size);
    // Plaintext out of what was received: bytes read (0: none yet), or -1 when the session
    // ended (failure() says why).
    long read(uint8_t* buffer, size_t size);
    // Plaintext to send, encrypted into the output.
    bool write(const char* data, size_t size);
    // Queues the end of the session for the broker.
    void close();
    // Appends what is due on the socket to `wire`.
    void takeOutput(std::string& wire);
    const std::string& failure() const { return failure_; }

private:
    void failed(int result);

    ssl_ctx_st* ctx_ = nullptr;
    ssl_st* ssl_ = nullptr;
    std::string host_, caFile_;
    std::string failure_;
};

}  // namespace tessarin
