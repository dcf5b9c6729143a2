#include "stores/google/rest.h"

#include <cstdlib>

#include "core/url/url_parts.h"
#include "formats/json/reply.h"
#include "net/http/agent.h"
#include "net/http/body_text.h"
#include "net/http/endpoint.h"

namespace tolvo::google {

std::expected<std::string, std::string> service_base(const char* emulator_variable, std::string_view public_base) {
    const char* host = std::getenv(emulator_variable);
    if (host == nullptr || *host == '\0') return std::string(public_base);
    std::string refusal;
    const std::optional<http::Endpoint> endpoint = http::read_endpoint("http://" + std::string(host), refusal);
    if (!endpoint) return std::unexpected(std::string(emulator_variable) + ": " + refusal);
    return endpoint->base;
}

std::optional<std::string> name_refusal(std::string_view name) {
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "a project or database name may not hold control characters";
    if (!encoded_path(name)) return "a project or database name may not hold a \".\" or \"..\" segment";
    return std::nullopt;
}

std::optional<std::string> encoded_path(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    while (true) {
        const std::size_t slash = path.find('/');
        const std::string_view segment = path.substr(0, slash);
        if (segment == "." || segment == "..") return std::nullopt;
        url::append_percent_encoded(out, segment, url::EncodeSet::Component);
        if (slash == std::string_view::npos) return out;
        out += '/';
        path.remove_prefix(slash + 1);
    }
}

std::string routing_params(std::string_view project, std::string_view database) {
    return "project_id=" + std::string(project) + "&database_id=" + std::string(database);
}

std::expected<json::JsonValue, GoogleFailure> google_reply(const GoogleRequest& request) {
    http::HttpRequest http_request;
    http_request.method = std::string(request.method);
    http_request.url = request.url;
    http_request.shown_url = request.shown_url;
    if (request.token) http_request.headers.emplace_back("Authorization", "Bearer " + std::string(*request.token));
    if (request.routing) http_request.headers.emplace_back("x-goog-request-params", *request.routing);
    if (request.body != nullptr) {
        http_request.headers.emplace_back("Content-Type", "application/json");
        http_request.body = json::compact_json(*request.body);
    }
    std::expected<http::HttpResponse, http::HttpFailure> response = http::http_agent().send(http_request);
    if (!response) {
        const bool status = response.error().kind == http::HttpFailure::Kind::Status;
        return std::unexpected(GoogleFailure{status ? response.error().status : 0, std::move(response.error().message)});
    }
    std::expected<std::string, std::string> text = http::body_text(std::move(response->body));
    if (!text) return std::unexpected(GoogleFailure{0, "decoding response: " + text.error()});
    std::expected<json::JsonValue, std::string> reply = json::read_reply(*text, json::kReplyNesting, request.zero);
    if (!reply) return std::unexpected(GoogleFailure{0, "decoding response: Failed to read JSON: " + reply.error()});
    return std::move(*reply);
}

std::expected<json::JsonValue, std::string> google_request(const GoogleRequest& request) {
    std::expected<json::JsonValue, GoogleFailure> reply = google_reply(request);
    if (!reply) return std::unexpected(std::move(reply.error().message));
    return std::move(*reply);
}

}  // namespace tolvo::google
