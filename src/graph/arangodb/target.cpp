#include "graph/arangodb/target.h"

#include <cstdlib>

#include "core/codec/base_encoding.h"
#include "core/encoding/decoders.h"
#include "core/target/display_target.h"
#include "core/url/url_parts.h"
#include "net/http/endpoint.h"

namespace tolvo::arangodb {

namespace {

constexpr std::string_view kPlain = "arango://";
constexpr std::string_view kTls = "arango+s://";

ArangoError refused(std::string_view target) { return {ArangoError::Kind::Target, display_target(target)}; }

bool is_port(std::string_view text) {
    if (text.empty() || text.size() > 5) return false;
    std::uint32_t port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return port <= 65535;
}

struct HostPort {
    std::string_view host;  // a bracketed IPv6 address keeps its brackets
    bool has_port = false;
};

// HOST[:PORT] when both parts are ones a URL can hold.
std::optional<HostPort> host_of(std::string_view hostport) {
    std::string_view host = hostport;
    std::string_view port;
    bool has_port = false;
    if (hostport.starts_with('[')) {
        const std::size_t close = hostport.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = hostport.substr(0, close + 1);
        const std::string_view rest = hostport.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
        has_port = !rest.empty();
        if (has_port) port = rest.substr(1);
    } else if (const std::size_t colon = hostport.find(':'); colon != std::string_view::npos) {
        host = hostport.substr(0, colon);
        port = hostport.substr(colon + 1);
        has_port = true;
    }
    if (host.empty() || (has_port && !is_port(port)) || !url::parse_host(host, false)) return std::nullopt;
    return HostPort{host, has_port};
}

std::string environment_password() {
    const char* pass = std::getenv("TOLVO_ARANGO_PASS");
    if (pass == nullptr || encoding_detail::valid_utf8_prefix(pass) != std::string_view(pass).size()) return {};
    return pass;
}

}  // namespace

std::string ArangoError::display() const {
    if (kind == Kind::Target) return "arangodb target: " + text + " (expected arango://[USER:PASS@]HOST[:8529]/DB)";
    return "arangodb: " + text;
}

std::expected<ArangoTarget, ArangoError> read_arango_target(std::string_view target) {
    bool tls = false;
    std::string_view rest;
    if (target.starts_with(kPlain)) {
        rest = target.substr(kPlain.size());
    } else if (target.starts_with(kTls)) {
        tls = true;
        rest = target.substr(kTls.size());
    } else {
        return std::unexpected(refused(target));
    }
    std::optional<std::string_view> user;
    std::string_view address = rest;
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        user = rest.substr(0, at);
        address = rest.substr(at + 1);
    }
    const std::size_t slash = address.find('/');
    if (slash == std::string_view::npos) return std::unexpected(refused(target));
    const std::string_view hostport = address.substr(0, slash);
    const std::string_view database = address.substr(slash + 1);
    const std::optional<HostPort> host = host_of(hostport);
    // The database is one path segment of every request address.
    if (!host || database.empty() || database == "." || database == "..") return std::unexpected(refused(target));

    ArangoTarget out;
    out.base_url = std::string(tls ? "https" : "http") + "://" + std::string(hostport);
    if (!host->has_port) out.base_url += ":8529";
    out.base_url += "/_db/";
    url::append_percent_encoded(out.base_url, database, url::EncodeSet::Component);
    if (user) {
        if (!tls && !http::is_loopback_host(host->host))
            return std::unexpected(ArangoError::request(
                "a login goes to a host off this machine only over TLS: write the target with arango+s://"));
        const std::string credentials =
            user->find(':') != std::string_view::npos ? std::string(*user) : std::string(*user) + ":" + environment_password();
        out.authorization = "Basic " + base64_encode(credentials);
    }
    return out;
}

}  // namespace tolvo::arangodb
