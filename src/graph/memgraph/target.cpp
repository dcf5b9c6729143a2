#include "graph/memgraph/target.h"

#include "core/target/display_target.h"
#include "graph/cypher/text.h"
#include "net/http/endpoint.h"

namespace tolvo::memgraph {

namespace {

constexpr std::string_view kPlain = "memgraph://";
constexpr std::string_view kTls = "memgraph+s://";

// The host of HOST:PORT, a bracketed IPv6 address keeping its brackets.
std::string_view host_of(std::string_view address) {
    if (address.starts_with('[')) return address.substr(0, address.find(']') + 1);
    const std::size_t colon = address.find(':');
    if (colon != std::string_view::npos && address.find(':', colon + 1) == std::string_view::npos)
        return address.substr(0, colon);
    return address;
}

}  // namespace

std::string MemgraphError::display() const {
    if (kind == Kind::Target)
        return "memgraph target: " + text + " (expected memgraph://[USER:PASS@]HOST[:7687][?key=PROP])";
    return "memgraph: " + text;
}

std::expected<MemgraphTarget, MemgraphError> read_memgraph_target(std::string_view target) {
    MemgraphTarget out;
    std::string_view rest;
    if (target.starts_with(kPlain)) {
        rest = target.substr(kPlain.size());
    } else if (target.starts_with(kTls)) {
        out.tls = true;
        rest = target.substr(kTls.size());
    } else {
        return std::unexpected(MemgraphError{MemgraphError::Kind::Target, display_target(target)});
    }
    std::string_view authority = rest;
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        authority = rest.substr(0, q);
        bool keys = false;
        bool database = false;
        for (const std::string& piece : cypher::split_pieces(rest.substr(q + 1), '&')) {
            if (!keys && piece.starts_with("key=")) {
                out.keys = cypher::split_pieces(std::string_view(piece).substr(4), ',');
                keys = true;
            } else if (!database && piece.starts_with("db=")) {
                out.database = piece.substr(3);
                database = true;
            }
        }
    }
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view login = authority.substr(0, at);
        const std::size_t colon = login.find(':');
        out.user = std::string(login.substr(0, colon));
        if (colon != std::string_view::npos) out.password = std::string(login.substr(colon + 1));
        authority.remove_prefix(at + 1);
    }
    if (authority.empty()) return std::unexpected(MemgraphError{MemgraphError::Kind::Target, display_target(target)});
    out.address = std::string(authority);
    if (authority.find(':') == std::string_view::npos) out.address += ":7687";
    if (!out.password.empty() && !out.tls && !http::is_loopback_host(host_of(out.address)))
        return std::unexpected(MemgraphError::api(
            "a login goes to a host off this machine only over TLS: write the target with memgraph+s://"));
    return out;
}

}  // namespace tolvo::memgraph
