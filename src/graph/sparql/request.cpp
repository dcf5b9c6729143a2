#include "graph/sparql/request.h"

#include "formats/json/reply.h"
#include "net/http/agent.h"
#include "net/http/body_text.h"
#include "net/http/endpoint.h"

namespace tolvo::sparql {

namespace {

using json::JsonValue;

bool is_kept(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string SparqlError::display() const {
    if (kind == Kind::Target) return "sparql target: " + text + " (expected sparql:URL[#limit=N&key=PRED&lang=L])";
    return "sparql: " + text;
}

std::string form_body(std::string_view query) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "query=";
    out.reserve(out.size() + query.size() * 3);
    for (const char c : query) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_kept(c)) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

std::expected<std::vector<JsonValue>, std::string> read_results(std::string_view body) {
    std::expected<JsonValue, std::string> reply = json::read_reply(body);
    if (!reply) return std::unexpected("Failed to read JSON: " + reply.error());
    JsonValue* bindings = json::at_pointer(*reply, "/results/bindings");
    if (bindings == nullptr || bindings->kind != JsonValue::Kind::Array) return std::vector<JsonValue>();
    return std::move(bindings->items);
}

std::expected<std::vector<JsonValue>, SparqlError> select(const std::string& endpoint, std::string_view query) {
    http::HttpRequest request;
    request.method = "POST";
    request.url = endpoint;
    request.shown_url = http::url_for_message(endpoint);
    request.headers = {{"content-type", "application/x-www-form-urlencoded"},
                       {"accept", "application/sparql-results+json"},
                       {"user-agent", "tolvo-sparql"}};
    request.body = form_body(query);
    std::expected<http::HttpResponse, http::HttpFailure> response = http::http_agent().send(request);
    if (!response) return std::unexpected(SparqlError::request(std::move(response.error().message)));
    std::expected<std::string, std::string> text = http::body_text(std::move(response->body));
    if (!text) return std::unexpected(SparqlError::request("Failed to read JSON: " + text.error()));
    std::expected<std::vector<JsonValue>, std::string> rows = read_results(*text);
    if (!rows) return std::unexpected(SparqlError::request(std::move(rows.error())));
    return std::move(*rows);
}

}  // namespace tolvo::sparql
