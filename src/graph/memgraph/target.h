// What a memgraph:// target names: a Bolt server's address, the login, the
// database and the key properties that name nodes.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::memgraph {

struct MemgraphError {
    enum class Kind : std::uint8_t { Target, Api };
    Kind kind = Kind::Api;
    std::string text;  // Api: the failure; Target: the target with its password masked

    static MemgraphError api(std::string text) { return {Kind::Api, std::move(text)}; }
    std::string display() const;
};

struct MemgraphTarget {
    bool tls = false;
    std::string address;  // HOST:PORT as the Bolt client reads it
    std::string user;
    std::string password;
    std::string database = "memgraph";
    std::vector<std::string> keys;
};

// The target read by its grammar, memgraph:// or memgraph+s:// (Bolt over
// TLS). A login over plain Bolt to a host off this machine is refused: it
// would cross the network in clear text.
std::expected<MemgraphTarget, MemgraphError> read_memgraph_target(std::string_view target);

}  // namespace tolvo::memgraph
