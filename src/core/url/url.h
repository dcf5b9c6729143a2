// URLs as the WHATWG URL Standard reads and writes them: parsing with or without a base URL,
// and the serialization that is the canonical text of a URL. Hosts are serialized when parsed
// (domains lower-cased and mapped to ASCII by UTS #46, IPv4 in dotted decimal, IPv6 in brackets,
// compressed), so two spellings of one URL serialize alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

struct Url {
    std::string scheme;  // lower case, without ":"
    std::string username;
    std::string password;
    // The serialized host: a domain, an IPv4 address, "[" IPv6 "]", an opaque host, or the empty
    // host of "file:///"; none when the URL has no authority.
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;  // none for the scheme's default port
    // An opaque path ("mailto:a@b", "urn:x") is one text; any other path is its segments.
    bool has_opaque_path = false;
    std::string opaque_path;
    std::vector<std::string> path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// The URL that `input` names, read against `base` when it is relative; none when it is no
// valid URL (a relative reference without a base included).
std::optional<Url> parse_url(std::string_view input, const Url* base = nullptr);

// The URL's text; without the fragment and its "#" when `with_fragment` is false.
std::string serialize_url(const Url& url, bool with_fragment = true);

// Whether the scheme is one of ftp, file, http, https, ws, wss.
bool is_special_scheme(std::string_view scheme);

}  // namespace tolvo
