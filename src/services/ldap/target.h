// What an ldap:// or ldaps:// target names: the server, optional credentials and the base DN.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::ldap {

// The failure of opening a directory, as its whole message.
struct LdapError {
    std::string text;

    // "ldap: " and the client's text.
    static LdapError client(std::string_view text);
    // "ldap: bind failed: " and the client's text for the refused bind.
    static LdapError bind(std::string_view text);
    // "ldap target: " and the target with its password masked, then the expected grammar.
    static LdapError target(std::string_view target);

    const std::string& display() const { return text; }
};

struct LdapTarget {
    std::string url;      // "ldap://HOST:PORT" or "ldaps://HOST:PORT"
    std::string host;     // the host part without its port
    bool tls = false;
    std::string base_dn;  // percent-decoded
    std::optional<std::string> user;
    std::optional<std::string> password;
};

std::expected<LdapTarget, LdapError> read_ldap_target(std::string_view text);

// "%XX" as the byte it names, every other character kept, the result read as UTF-8 with
// malformed sequences as U+FFFD.
std::string percent_decode_text(std::string_view text);

}  // namespace tolvo::ldap
