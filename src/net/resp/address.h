// Where a RESP connection goes: redis:// (plain TCP) or rediss:// (TLS)
// with an optional login, a host, a port and a database number, as
// redis://[USER[:PASS]@]HOST[:PORT][/DB] writes them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::resp {

struct RespAddress {
    bool tls = false;
    std::string host;  // as written; a bracketed IPv6 address keeps its brackets
    std::uint16_t port = 6379;
    std::optional<std::string> user;      // percent-decoded
    std::optional<std::string> password;  // percent-decoded; AUTH is sent only with one
    std::uint64_t database = 0;

    // "host:port", for messages.
    std::string shown() const;
};

// The address a URL names, or why it is refused (the URL shown with its
// password masked). A password over plain TCP to a host off this machine is
// refused: it would cross the network in clear text. `tls_form` is the scheme
// the message tells the user to write instead ("rediss://").
std::expected<RespAddress, std::string> read_resp_address(std::string_view url, std::string_view tls_form);

}  // namespace tolvo::resp
