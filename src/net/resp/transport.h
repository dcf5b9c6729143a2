// One TCP connection, or TLS over it, with time limits: 30 seconds to
// connect, and TOLVO_HTTP_TIMEOUT seconds (as the HTTP agent reads it) for
// each wait on a read or a write, so that a stalled server cannot block the
// calling thread for ever. TLS checks the server's chain against the system
// roots (OpenSSL's, which SSL_CERT_FILE and SSL_CERT_DIR may name) and its
// name against the host.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tolvo::resp {

struct RespAddress;

class Transport {
public:
    static std::expected<std::unique_ptr<Transport>, std::string> connect(const RespAddress& address);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    std::expected<void, std::string> write_all(std::string_view bytes);
    // Appends what arrives next (at least one byte) to `buffer`.
    std::expected<void, std::string> read_some(std::string& buffer);

private:
    struct Tls;
    Transport(int fd, std::string shown, unsigned timeout);

    int fd_;
    std::string shown_;  // "host:port", for messages
    unsigned timeout_;
    std::unique_ptr<Tls> tls_;
};

}  // namespace tolvo::resp
