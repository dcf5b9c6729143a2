// Base URLs that a target names in place of a service's own host. Only a
// plain form is taken (scheme, host, optional port and path; no user,
// query or fragment), so that this check and the HTTP client read the same
// host; plain http is taken only for a loopback host, so that credentials
// and data never cross a network in the clear.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo::http {

struct Endpoint {
    std::string base;  // the text with its trailing "/" characters removed
    bool loopback = false;
};

// The endpoint, or why it is refused.
std::optional<Endpoint> read_endpoint(std::string_view text, std::string& refusal);

// The URL as a message may show it: without the user information before the
// host and without the query and fragment, which may carry secrets.
std::string url_for_message(std::string_view url);

// "localhost", an IPv4 address 127.x.x.x or [::1].
bool is_loopback_host(std::string_view host);

}  // namespace tolvo::http
