// What a neo4j:// target names: the transaction endpoint of one database, the
// login it carries and the key properties that name nodes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::neo4j {

struct Neo4jError {
    enum class Kind : std::uint8_t { Message, Target };
    Kind kind = Kind::Message;
    std::string text;  // Message: the failure; Target: the target with its password masked

    static Neo4jError message(std::string text) { return {Kind::Message, std::move(text)}; }
    std::string display() const;
};

struct Neo4jTarget {
    bool tls = false;
    std::string host;  // a bracketed IPv6 address keeps its brackets
    std::uint16_t port = 7474;
    std::string database = "neo4j";
    std::optional<std::string> user;  // present when the target has user information
    std::optional<std::string> password;
    std::vector<std::string> keys;

    // "http://host:port/db/NAME/tx/commit", or https.
    std::string endpoint() const;
};

// The target read by its grammar; the password from TOLVO_NEO4J_PASS when the
// target gives none. A login over plain http to a host off this machine is
// refused: it would cross the network in clear text.
std::expected<Neo4jTarget, Neo4jError> read_neo4j_target(std::string_view target);

}  // namespace tolvo::neo4j
