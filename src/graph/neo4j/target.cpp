#include "graph/neo4j/target.h"

#include <cstdlib>

#include "core/encoding/decoders.h"
#include "core/target/display_target.h"
#include "core/url/url_parts.h"
#include "graph/cypher/text.h"
#include "net/http/endpoint.h"

namespace tolvo::neo4j {

namespace {

constexpr std::string_view kPlain = "neo4j://";
constexpr std::string_view kTls = "neo4j+s://";

Neo4jError refused(std::string_view target) { return {Neo4jError::Kind::Target, display_target(target)}; }

}  // namespace

std::string Neo4jError::display() const {
    if (kind == Kind::Target)
        return "neo4j target: " + text + " (expected neo4j://[USER:PASS@]HOST[:7474][/DBNAME][?key=PROP])";
    return "neo4j: " + text;
}

std::string Neo4jTarget::endpoint() const {
    std::string out = std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(port) + "/db/";
    url::append_percent_encoded(out, database, url::EncodeSet::Component);
    return out + "/tx/commit";
}

std::expected<Neo4jTarget, Neo4jError> read_neo4j_target(std::string_view target) {
    Neo4jTarget out;
    std::string_view rest;
    if (target.starts_with(kPlain)) {
        rest = target.substr(kPlain.size());
    } else if (target.starts_with(kTls)) {
        out.tls = true;
        out.port = 7473;
        rest = target.substr(kTls.size());
    } else {
        return std::unexpected(refused(target));
    }
    std::string_view address = rest;
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        address = rest.substr(0, q);
        for (const std::string& piece : cypher::split_pieces(rest.substr(q + 1), '&')) {
            if (!piece.starts_with("key=")) continue;
            out.keys = cypher::split_pieces(std::string_view(piece).substr(4), ',');
            break;
        }
    }
    if (const std::size_t at = address.rfind('@'); at != std::string_view::npos) {
        const std::string_view login = address.substr(0, at);
        const std::size_t colon = login.find(':');
        out.user = std::string(login.substr(0, colon));
        if (colon != std::string_view::npos) out.password = std::string(login.substr(colon + 1));
        address.remove_prefix(at + 1);
    }
    std::string_view host = address;
    if (const std::size_t slash = address.find('/'); slash != std::string_view::npos) {
        host = address.substr(0, slash);
        if (slash + 1 < address.size()) out.database = std::string(address.substr(slash + 1));
    }
    // A bracketed IPv6 address holds colons of its own; only one after the
    // closing bracket starts a port.
    const std::size_t close = host.starts_with('[') ? host.find(']') : std::string_view::npos;
    if (host.starts_with('[') && close == std::string_view::npos) return std::unexpected(refused(target));
    const std::size_t colon = host.rfind(':');
    if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
        const std::optional<std::uint16_t> port = cypher::read_port(host.substr(colon + 1));
        if (!port) return std::unexpected(refused(target));
        out.port = *port;
        host = host.substr(0, colon);
    } else if (close != std::string_view::npos && close + 1 != host.size()) {
        return std::unexpected(refused(target));
    }
    // The host and the database go into the endpoint's URL: the host must be
    // one a URL can name, and the database is one path segment.
    if (host.empty() || !url::parse_host(host, false) || out.database == "." || out.database == "..")
        return std::unexpected(refused(target));
    out.host = std::string(host);
    if (!out.password) {
        const char* pass = std::getenv("TOLVO_NEO4J_PASS");
        if (pass != nullptr && *pass != '\0' && encoding_detail::valid_utf8_prefix(pass) == std::string_view(pass).size())
            out.password = std::string(pass);
    }
    if (out.user && !out.tls && !http::is_loopback_host(out.host))
        return std::unexpected(Neo4jError::message(
            "a login goes to a host off this machine only over TLS: write the target with neo4j+s://"));
    return out;
}

}  // namespace tolvo::neo4j
