// A small Bolt client: one server, one database, a pool of connections, and
// queries run to their end on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "graph/memgraph/bolt/connection.h"

namespace tolvo::bolt {

struct BoltConfig {
    std::string address;  // HOST:PORT, or [IPV6]:PORT; a bracketed address alone takes port 7687
    bool tls = false;
    Login login;
    std::string database;
    std::int64_t fetch_size = 200;
    std::size_t max_connections = 16;
    std::uint64_t idle_seconds = 120;  // each read or write
};

class BoltClient {
public:
    // Reads the address; no connection is opened before the first query.
    static std::expected<BoltClient, BoltError> make(BoltConfig config);

    BoltClient(BoltClient&&) noexcept = default;
    BoltClient& operator=(BoltClient&&) noexcept = default;
    ~BoltClient();

    // Runs the query on an idle pooled connection, or a new one. A pooled
    // connection that fails before the server answered anything (the server
    // closed it meanwhile) is dropped and the query runs once more on a new
    // connection; nothing else is tried again. A failed query keeps no row.
    // `parameters` is a map of the values the query names as `$name`.
    std::expected<QueryResult, BoltError> execute(std::string_view query, const PackValue& parameters);

private:
    BoltClient(BoltConfig config, net::StreamOptions stream);

    BoltConfig config_;
    net::StreamOptions stream_;
    std::vector<BoltConnection> idle_;
};

}  // namespace tolvo::bolt
