// The pieces the URL parser is built from: percent-encode sets and host parsing. Exposed for the
// parser and its tests; other units use `parse_url`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::url {

// The percent-encode sets of the URL Standard, each a superset of the one before it (but
// SpecialQuery, which adds "'" to Query).
// Unreserved: everything but ASCII letters, digits, "-", ".", "_" and "~" (RFC 3986).
enum class EncodeSet : std::uint8_t { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component, Unreserved };

// Appends `byte` to `out`, as "%XX" (upper-case hex) when the set holds it; bytes of 0x80 and
// above are in every set, so a UTF-8 sequence is encoded byte by byte.
void append_percent_encoded(std::string& out, unsigned char byte, EncodeSet set);
void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set);

// Bytes with every "%XX" (two hex digits) replaced by the byte it names; other "%" kept.
std::string percent_decode(std::string_view text);

// The serialized host that `input` names: "[" IPv6 "]" for a bracketed address, an opaque host
// (checked and percent-encoded) when `opaque` (a scheme that is not special), else a domain
// mapped to ASCII, or an IPv4 address when the domain ends in a number. None on failure.
std::optional<std::string> parse_host(std::string_view input, bool opaque);

// The dotted-decimal form of an IPv4 host in any of the forms the standard reads ("0x7f.1",
// "2130706433", "127.0.0.1."), none when it is no valid IPv4 address.
std::optional<std::string> parse_ipv4(std::string_view input);

// The compressed text of an IPv6 address without brackets, none when it is no valid address.
std::optional<std::string> parse_ipv6(std::string_view input);

}  // namespace tolvo::url
