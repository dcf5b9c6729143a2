// The redirects the agent follows, around its single exchanges.

#include <array>

#include "core/text/ascii_case.h"
#include "core/url/url.h"
#include "net/http/agent.h"
#include "net/http/endpoint.h"

namespace tolvo::http {

namespace {

bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Scheme, host and port alike: the same origin.
bool same_origin(const Url& a, const Url& b) { return a.scheme == b.scheme && a.host == b.host && a.port == b.port; }

bool is_body_header(std::string_view name) {
    const std::string lowered = ascii_lower(name);
    return lowered == "content-type" || lowered == "content-length";
}

HttpFailure refused(HttpFailure failure, std::string why) {
    failure.message += ": " + why;
    return failure;
}

}  // namespace

bool carries_credentials(const HttpRequest& request) {
    static constexpr std::array<std::string_view, 5> kPlain{"accept", "accept-language", "content-type", "user-agent",
                                                            "cache-control"};
    if (!request.shown_url.empty() && request.shown_url != request.url) return true;
    if (const std::optional<Url> url = parse_url(request.url); url && (!url->username.empty() || !url->password.empty()))
        return true;
    for (const auto& [name, value] : request.headers) {
        const std::string lowered = ascii_lower(name);
        bool plain = false;
        for (const std::string_view known : kPlain) plain = plain || lowered == known;
        if (!plain) return true;
    }
    return false;
}

std::expected<HttpResponse, HttpFailure> HttpAgent::send(const HttpRequest& request) {
    const std::string first_shown = request.shown_url.empty() ? request.url : request.shown_url;
    const bool credentials = carries_credentials(request);
    const std::optional<Url> origin = parse_url(request.url);
    HttpRequest hop = request;
    for (int followed = 0;; ++followed) {
        std::string location;
        std::expected<HttpResponse, HttpFailure> answer = send_hop(hop, location);
        if (answer) return answer;
        HttpFailure& failure = answer.error();
        const bool redirect = failure.kind == HttpFailure::Kind::Status && is_redirect(failure.status) &&
                              !location.empty();
        const std::string suffix = followed > 0 ? " (redirected from " + first_shown + ")" : "";
        if (!redirect) {
            failure.message += suffix;
            return answer;
        }
        const std::optional<Url> current = parse_url(hop.url);
        const std::optional<Url> next = parse_url(location);
        const std::string next_shown = url_for_message(location);
        if (!next || !current || (next->scheme != "http" && next->scheme != "https"))
            return std::unexpected(refused(std::move(failure), "the redirect to " + next_shown + " is not followed: no http or https URL" + suffix));
        if (current->scheme == "https" && next->scheme == "http")
            return std::unexpected(refused(std::move(failure), "the redirect to " + next_shown +
                                                                   " is not followed: it leaves https for plain http" + suffix));
        if (credentials && (!origin || !same_origin(*origin, *next)))
            return std::unexpected(refused(std::move(failure), "the redirect to " + next_shown +
                                                                   " is not followed: the request carries credentials, "
                                                                   "which go to its own host alone" + suffix));
        if (followed == kMaxRedirects)
            return std::unexpected(refused(std::move(failure), "more than " + std::to_string(kMaxRedirects) +
                                                                   " redirects" + suffix));
        // A 303 fetches the new place with GET; the others repeat the request as it was
        // (a POST that a moved endpoint answers 301 or 302 would lose its query as a GET).
        if (failure.status == 303 && hop.method != "GET" && hop.method != "HEAD") {
            hop.method = "GET";
            hop.body.clear();
            std::erase_if(hop.headers, [](const auto& header) { return is_body_header(header.first); });
        }
        hop.url = location;
        hop.shown_url = next_shown;
    }
}

}  // namespace tolvo::http
