/*
 * Runs a TLS client session between two OpenSSL memory buffers, so nothing here touches a socket.
 * start() must succeed first, because the other calls use ssl_ and its buffers unchecked. The
 * owner feeds socket bytes through received(), lets handshake() and later read() consume them, and
 * collects with takeOutput() what those calls, write() and close() produced. Calls that report a
 * failure empty this thread's OpenSSL error queue first, since a stale entry would be taken for
 * their own.
 */
#include "publish/tls_session.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace tessarin {

namespace {

// The reason of the newest error OpenSSL queued, and the queue emptied.
std::string openSslReason() {
    // ERR_get_error pops the oldest entry first, so the last non-zero code is the newest.
    unsigned long last = 0;
    while (const unsigned long e = ERR_get_error()) last = e;
    if (!last) return {};
    const char* reason = ERR_reason_error_string(last);
    return reason ? reason : "error " + std::to_string(ERR_GET_REASON(last));
}

// Decides whether start() checks the certificate for an address or for a name; the 16 bytes hold
// the longer of the two forms, IPv6.
bool isAddress(const std::string& host) {
    unsigned char scratch[16];
    return inet_pton(AF_INET, host.c_str(), scratch) == 1 ||
           inet_pton(AF_INET6, host.c_str(), scratch) == 1;
}

// A key with a pass phrase would have OpenSSL ask on the terminal: a logger has none.
int noPassPhrase(char*, int, int, void*) {
    return 0;
}

}  // namespace

// Both calls accept null, so a session that never started or failed half-way is released too.
// SSL_free also frees the two buffers that SSL_set_bio handed over.
TlsSession::~TlsSession() {
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
}

bool TlsSession::start(const std::string& host, const std::string& caFile,
                       const std::string& certFile, const std::string& keyFile, std::string& why) {
    ERR_clear_error();
    host_ = host;
    caFile_ = caFile;
    // Builds the reason and returns false, so each step can fail in one statement. With no queued
    // error the colon is left out, as in "TLS set-up failed (KeyFile without CertFile)".
    const auto setUpFailed = [&](const std::string& what) {
        const std::string reason = openSslReason();
        why = "TLS set-up failed (" + what + (reason.empty() ? "" : ": " + reason) + ")";
        return false;
    };
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (!ctx_) return setUpFailed("no TLS context");
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    // With peer verification on, a bad chain or a wrong host fails the handshake itself, before
    // any plaintext is exchanged.
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_passwd_cb(ctx_, &noPassPhrase);
    if (caFile.empty() ? SSL_CTX_set_default_verify_paths(ctx_) != 1
                       : SSL_CTX_load_verify_locations(ctx_, caFile.c_str(), nullptr) != 1)
        return setUpFailed(caFile.empty() ? "the system's CAs" : "CaFile " + caFile);
    if (!certFile.empty() || !keyFile.empty()) {
        if (certFile.empty()) return setUpFailed("KeyFile without CertFile");
        // Without a KeyFile the key is looked for beside the certificate, in its file.
        const std::string& key = keyFile.empty() ? certFile : keyFile;
        if (SSL_CTX_use_certificate_chain_file(ctx_, certFile.c_str()) != 1)
            return setUpFailed("CertFile " + certFile);
        // The certificate is loaded before the key so that the two can be compared: a readable key
        // that belongs to another certificate fails here, not at the broker.
        if (SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(ctx_) != 1)
            return setUpFailed("KeyFile " + key);
    }
    ssl_ = SSL_new(ctx_);
    if (!ssl_) return setUpFailed("no TLS session");
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
    // An address is matched against the certificate's IP entries, a name against its host names.
    // Only a name is sent as SNI, which does not carry addresses.
    if (isAddress(host)) {
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1)
            return setUpFailed("the address " + host);
    } else {
        // A wildcard has to stand for a whole label: "*" may match one, "br*" may not.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // The name goes out too, for brokers that serve several (SNI).
        if (SSL_set1_host(ssl_, host.c_str()) != 1 ||
            SSL_set_tlsext_host_name(ssl_, host.c_str()) != 1)
            return setUpFailed("the host name " + host);
    }
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    // Until SSL_set_bio takes ownership, the buffers must be freed here; BIO_free accepts the null
    // one.
    if (!in || !out) {
        BIO_free(in);
        BIO_free(out);
        return setUpFailed("no memory buffers");
    }
    // An empty memory buffer is "try again later", not the end of the stream.
    BIO_set_mem_eof_return(in, -1);
    SSL_set_bio(ssl_, in, out);
    SSL_set_connect_state(ssl_);
    return true;
}

// Turns a failed call into failure_. SSL_get_error has to run before openSslReason(), because it
// looks at the queue that openSslReason() empties. The verify result is tried first, as it names
// the certificate's problem more exactly than the general error.
void TlsSession::failed(int result) {
    const int error = SSL_get_error(ssl_, result);
    const long verify = SSL_get_verify_result(ssl_);
    const std::string reason = openSslReason();
    if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH) {
        failure_ = "TLS: the broker's certificate is not for the host " + host_;
    } else if (verify != X509_V_OK) {
        const std::string trusted = caFile_.empty() ? "the system's CAs" : "the CaFile " + caFile_;
        failure_ =
            "TLS: the broker's certificate is not signed by " + trusted + ", or not valid now";
    } else if (error == SSL_ERROR_ZERO_RETURN) {
        failure_ = "TLS: the broker ended the session";
    } else {
        failure_ = "TLS: " + (reason.empty() ? std::string("the session failed") : reason);
    }
}

// Wanting more input is the normal outcome between flights: the owner sends the output, feeds the
// reply and calls again.
TlsSession::Step TlsSession::handshake() {
    ERR_clear_error();
    const int r = SSL_do_handshake(ssl_);
    if (r == 1) return Step::kDone;
    const int error = SSL_get_error(ssl_, r);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return Step::kMore;
    failed(r);
    return Step::kFailed;
}

// Only stores the bytes; decryption waits for handshake() or read(). The size must fit an int.
void TlsSession::received(const uint8_t* data, size_t size) {
    BIO_write(SSL_get_rbio(ssl_), data, int(size));
}

// One call may return less than has arrived, so the owner repeats it until 0; bytes left in memory
// do not make the socket readable again.
long TlsSession::read(uint8_t* buffer, size_t size) {
    ERR_clear_error();
    size_t n = 0;
    const int r = SSL_read_ex(ssl_, buffer, size, &n);
    if (r == 1) return long(n);
    const int error = SSL_get_error(ssl_, r);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return 0;
    failed(r);
    return -1;
}

bool TlsSession::write(const char* data, size_t size) {
    ERR_clear_error();
    size_t n = 0;
    // Into memory, which takes everything: a write is never partial.
    if (SSL_write_ex(ssl_, data, size, &n) == 1 && n == size) return true;
    failed(0);
    return false;
}

// The closing alert only lands in the output, so takeOutput() must follow. Errors are discarded
// because the session is over either way.
void TlsSession::close() {
    ERR_clear_error();
    SSL_shutdown(ssl_);
    ERR_clear_error();
}

void TlsSession::takeOutput(std::string& wire) {
    BIO* out = SSL_get_wbio(ssl_);
    char* data = nullptr;
    // The pointer leads into the buffer's own memory, so the bytes are copied before the reset
    // empties it; without the reset they would be sent twice.
    const long n = BIO_get_mem_data(out, &data);
    if (n <= 0) return;
    wire.append(data, size_t(n));
    (void)BIO_reset(out);
}

}  // namespace tessarin
