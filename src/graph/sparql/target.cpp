#include "graph/sparql/target.h"

#include <array>
#include <utility>

#include "core/target/display_target.h"
#include "core/text/ascii_case.h"
#include "core/url/url.h"
#include "net/http/endpoint.h"

namespace tolvo::sparql {

namespace {

constexpr std::string_view kScheme = "sparql:";

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kPrefixes{{
    {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
    {"rdfs", "http://www.w3.org/2000/01/rdf-schema#"},
    {"xsd", "http://www.w3.org/2001/XMLSchema#"},
    {"skos", "http://www.w3.org/2004/02/skos/core#"},
    {"foaf", "http://xmlns.com/foaf/0.1/"},
    {"dc", "http://purl.org/dc/terms/"},
    {"schema", "http://schema.org/"},
    {"owl", "http://www.w3.org/2002/07/owl#"},
}};

std::uint64_t read_limit(std::optional<std::string_view> text) {
    constexpr std::uint64_t kDefault = 1000;
    if (!text) return kDefault;
    std::string_view digits = *text;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return kDefault;
    std::uint64_t n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return kDefault;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (n > (UINT64_MAX - digit) / 10) return kDefault;
        n = n * 10 + digit;
    }
    return n;
}

std::string expand_key(std::string_view key) {
    if (key.starts_with("http://") || key.starts_with("https://")) return std::string(key);
    const std::size_t colon = key.find(':');
    if (colon == std::string_view::npos) return std::string(key);
    for (const auto& [prefix, iri] : kPrefixes)
        if (key.substr(0, colon) == prefix) return std::string(iri) + std::string(key.substr(colon + 1));
    return std::string(key);
}

// Whether a query names a parameter that services use for a secret
// ("apikey", "api_key", "key", "token", "access_token", "password", ...).
bool holds_secret_parameter(std::string_view query) {
    static constexpr std::string_view kSecret[] = {"apikey", "key", "token", "accesstoken", "authtoken",
                                                   "auth", "password", "secret", "sig", "signature"};
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        std::string name;
        for (const char c : piece.substr(0, piece.find('=')))
            if (c != '_' && c != '-') name += c;
        name = ascii_lower(name);
        for (const std::string_view secret : kSecret)
            if (name == secret) return true;
        if (amp == std::string_view::npos) return false;
        query.remove_prefix(amp + 1);
    }
}

}  // namespace

std::optional<std::string_view> fragment_param(std::string_view fragment, std::string_view name) {
    while (true) {
        const std::size_t amp = fragment.find('&');
        const std::string_view piece = fragment.substr(0, amp);
        if (piece.size() > name.size() && piece.starts_with(name) && piece[name.size()] == '=')
            return piece.substr(name.size() + 1);
        if (amp == std::string_view::npos) return std::nullopt;
        fragment.remove_prefix(amp + 1);
    }
}

std::expected<SparqlTarget, SparqlError> read_sparql_target(std::string_view target) {
    const SparqlError refused{SparqlError::Kind::Target, display_target(target)};
    if (!target.starts_with(kScheme)) return std::unexpected(refused);
    const std::string_view rest = target.substr(kScheme.size());
    const std::size_t hash = rest.find('#');
    SparqlTarget out;
    out.endpoint = std::string(rest.substr(0, hash));
    if (out.endpoint.empty()) return std::unexpected(refused);
    if (hash != std::string_view::npos) {
        const std::string_view fragment = rest.substr(hash + 1);
        out.limit = read_limit(fragment_param(fragment, "limit"));
        if (const std::optional<std::string_view> key = fragment_param(fragment, "key")) out.label_key = expand_key(*key);
        if (const std::optional<std::string_view> lang = fragment_param(fragment, "lang")) out.lang = std::string(*lang);
    }
    const std::optional<Url> url = parse_url(out.endpoint);
    const bool clear = url && url->scheme != "https" && !(url->host && http::is_loopback_host(*url->host));
    // A login in the URL goes out as Basic credentials.
    if (clear && (!url->username.empty() || !url->password.empty()))
        return std::unexpected(SparqlError::request(
            "a login goes to a host off this machine only over TLS: write the endpoint with https://"));
    // A key in the query goes out in the request line.
    if (clear && url->query && holds_secret_parameter(*url->query))
        return std::unexpected(SparqlError::request(
            "a key in the query goes to a host off this machine only over TLS: write the endpoint with https://"));
    return out;
}

}  // namespace tolvo::sparql
