// One Bolt 4 session on one stream: the version handshake, the login, and
// queries run one at a time, each a RUN and as many PULLs as the server
// asks for.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/memgraph/bolt/chunks.h"
#include "graph/memgraph/bolt/packstream.h"
#include "net/socket/stream.h"

namespace tolvo::bolt {

struct BoltError {
    enum class Kind : std::uint8_t {
        Io,          // the stream failed: "an IO error occurred: ..."
        Refused,     // the server answered FAILURE: "Neo4j error `code`: message"
        Unexpected,  // any other answer: "unexpected response for REQUEST: ..."
        Setup,       // the client's own settings (an address it cannot read)
    };
    Kind kind = Kind::Io;
    std::string text;
    // An I/O failure before the server answered anything of the request: a
    // pooled connection the server had closed fails so.
    bool before_answer = false;
};

struct QueryResult {
    std::vector<std::string> fields;
    std::vector<std::vector<PackValue>> rows;

    std::optional<std::size_t> column(std::string_view name) const;
};

struct Login {
    std::string user;
    std::string password;
};

class BoltConnection {
public:
    // `address` names the server in failures.
    static std::expected<BoltConnection, BoltError> open(const net::StreamOptions& stream, std::string_view address,
                                                         const Login& login);

    // The query with its parameters (a map) in `database`, all its rows
    // fetched `fetch_size` at a time.
    std::expected<QueryResult, BoltError> run(std::string_view query, const PackValue& parameters,
                                              std::string_view database, std::int64_t fetch_size);

    // False once the stream failed or the server could not be brought back
    // to a clean state after a failure.
    bool usable() const { return usable_; }
    // Says goodbye without waiting for an answer.
    void close();

private:
    explicit BoltConnection(net::SocketStream stream);

    std::expected<void, BoltError> send(const PackValue& message);
    // The next message; `request` names what it answers in failures.
    std::expected<PackValue, BoltError> receive(std::string_view request);
    std::expected<void, BoltError> handshake();
    // A FAILURE leaves the session ignoring requests until RESET.
    void reset();

    net::SocketStream stream_;
    ChunkReader reader_;
    std::string buffer_;
    bool usable_ = true;
    bool answered_ = false;  // a message arrived since the last request began
};

}  // namespace tolvo::bolt
