#include "net/resp/address.h"

#include "core/target/display_target.h"
#include "core/url/url_parts.h"
#include "net/http/endpoint.h"

namespace tolvo::resp {

namespace {

constexpr std::string_view kPlain = "redis://";
constexpr std::string_view kTls = "rediss://";

// Digits only, no sign, at most `limit`.
std::optional<std::uint64_t> read_number(std::string_view text, std::uint64_t limit) {
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (n > (limit - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

}  // namespace

std::string RespAddress::shown() const { return host + ":" + std::to_string(port); }

std::expected<RespAddress, std::string> read_resp_address(std::string_view url, std::string_view tls_form) {
    const auto refused = [&](std::string_view reason) {
        return std::unexpected("not a Redis URL: " + display_target(url) + " (" + std::string(reason) + ")");
    };
    RespAddress out;
    std::string_view rest;
    if (url.starts_with(kPlain)) {
        rest = url.substr(kPlain.size());
    } else if (url.starts_with(kTls)) {
        out.tls = true;
        rest = url.substr(kTls.size());
    } else {
        return refused("the scheme is redis:// or rediss://");
    }
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        const std::string_view login = rest.substr(0, at);
        const std::size_t colon = login.find(':');
        if (colon != 0) out.user = url::percent_decode(login.substr(0, colon));
        if (colon != std::string_view::npos) out.password = url::percent_decode(login.substr(colon + 1));
        rest.remove_prefix(at + 1);
    }
    std::string_view path;
    if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
        path = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
    }
    // Only a colon after a bracketed address's closing bracket starts a port.
    const std::size_t close = rest.starts_with('[') ? rest.find(']') : std::string_view::npos;
    const std::size_t colon = rest.rfind(':');
    std::string_view host = rest;
    if (colon != std::string_view::npos && (!rest.starts_with('[') || (close != std::string_view::npos && colon > close))) {
        const std::optional<std::uint64_t> port = read_number(rest.substr(colon + 1), 65535);
        if (!port || *port == 0) return refused("the port is a number from 1 to 65535");
        out.port = static_cast<std::uint16_t>(*port);
        host = rest.substr(0, colon);
    }
    const std::optional<std::string> parsed = host.empty() ? std::nullopt : url::parse_host(host, false);
    if (!parsed) return refused("no host a URL can name");
    out.host = *parsed;
    if (!path.empty()) {
        const std::optional<std::uint64_t> database = read_number(path, 2147483647);
        if (!database) return refused("the path is the database number");
        out.database = *database;
    }
    if (out.password && !out.tls && !http::is_loopback_host(out.host))
        return std::unexpected("a password goes to a host off this machine only over TLS: write the target with " +
                               std::string(tls_form));
    return out;
}

}  // namespace tolvo::resp
