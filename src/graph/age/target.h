// What an age:// target names: one graph of a PostgreSQL database that holds
// the Apache AGE extension, the login that reaches it, the key properties that
// name its vertices, and the TLS settings a user may give.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::age {

struct AgeError {
    enum class Kind : std::uint8_t { Message, Target };
    Kind kind = Kind::Message;
    std::string text;  // Message: the failure; Target: the target with its password masked

    static AgeError message(std::string text) { return {Kind::Message, std::move(text)}; }
    std::string display() const;
};

struct AgeTarget {
    std::string host;  // as written, possibly empty
    std::uint16_t port = 5432;
    std::string database;
    std::string graph;  // everything after the database's "/", slashes included
    std::string user = "postgres";
    std::optional<std::string> password;
    std::vector<std::string> keys;
    // The options "sslmode" and "sslrootcert", handed to the client as written.
    std::optional<std::string> sslmode;
    std::optional<std::string> sslrootcert;
};

// The target read by its grammar, nothing percent-decoded; without a password
// of its own, the password from TOLVO_AGE_PASS, else PGPASSWORD.
std::expected<AgeTarget, AgeError> read_age_target(std::string_view target);

// The client's connection text for the target: its settings, the client
// encoding UTF-8, keepalives after two idle hours, no server options and no
// password file (only the target and the environment give a password).
std::string age_connection_text(const AgeTarget& target);

}  // namespace tolvo::age
