// What an arango:// target names: the HTTP base address of one database and
// the login it carries.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::arangodb {

struct ArangoError {
    enum class Kind : std::uint8_t { Request, Target };
    Kind kind = Kind::Request;
    std::string text;  // Request: the failure; Target: the target with its password masked

    static ArangoError request(std::string text) { return {Kind::Request, std::move(text)}; }
    std::string display() const;
};

struct ArangoTarget {
    std::string base_url;  // "http://HOST:PORT/_db/DB", or https; DB percent-encoded
    std::optional<std::string> authorization;  // "Basic ..." when the target names a user
};

// The target read by its grammar; "arango+s://" reaches the server over TLS.
// A user part without a password takes it from TOLVO_ARANGO_PASS. A login
// over plain http to a host off this machine is refused: it would cross the
// network in clear text.
std::expected<ArangoTarget, ArangoError> read_arango_target(std::string_view target);

}  // namespace tolvo::arangodb
