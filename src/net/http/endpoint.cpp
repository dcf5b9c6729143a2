#include "net/http/endpoint.h"

#include <algorithm>
#include <cctype>

#include "core/target/display_target.h"
#include "core/text/ascii_case.h"

namespace tolvo::http {

namespace {

bool is_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool is_path_char(char c) {
    return is_host_char(c) || c == '/' || c == '_' || c == '~' || c == '%';
}

bool is_ipv4_loopback(std::string_view host) {
    int parts = 0;
    std::size_t i = 0;
    while (i <= host.size()) {
        const std::size_t dot = host.find('.', i);
        const std::string_view part = host.substr(i, dot == std::string_view::npos ? dot : dot - i);
        if (part.empty() || part.size() > 3) return false;
        int value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255 || (parts == 0 && value != 127)) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        i = dot + 1;
    }
    return parts == 4;
}

}  // namespace

bool is_loopback_host(std::string_view host) {
    return ascii_lower(host) == "localhost" || host == "[::1]" || is_ipv4_loopback(host);
}

std::string url_for_message(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t end = std::min(url.find('/', start), url.size());
    const std::size_t at = url.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    return std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
}

std::optional<Endpoint> read_endpoint(std::string_view text, std::string& refusal) {
    const std::string lower = ascii_lower(text.substr(0, 8));
    const bool https = lower.starts_with("https://");
    if (!https && !lower.starts_with("http://")) {
        refusal = "the endpoint " + display_target(text) + " is not an http or https URL";
        return std::nullopt;
    }
    std::string_view rest = text.substr(https ? 8 : 7);
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    std::string_view host = authority;
    std::string_view port;
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) host = {};
        else {
            port = host.substr(close + 1);
            host = host.substr(0, close + 1);
        }
    } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        port = host.substr(colon);
        host = host.substr(0, colon);
    }
    bool plain = !host.empty();
    if (!host.starts_with('['))
        for (const char c : host) plain = plain && is_host_char(c);
    else
        for (const char c : host.substr(1, host.size() - 2)) plain = plain && (std::isxdigit(static_cast<unsigned char>(c)) || c == ':');
    if (!port.empty()) {
        plain = plain && port.size() >= 2 && port.size() <= 6 && port.front() == ':';
        for (const char c : port.substr(1)) plain = plain && c >= '0' && c <= '9';
    }
    for (const char c : path) plain = plain && is_path_char(c);
    if (!plain) {
        refusal = "the endpoint " + display_target(text) +
                  " is not a plain base URL (scheme, host, optional port and path)";
        return std::nullopt;
    }
    Endpoint endpoint;
    endpoint.loopback = is_loopback_host(host);
    if (!https && !endpoint.loopback) {
        refusal = "the endpoint " + display_target(text) + " must use https: plain http only reaches a loopback host";
        return std::nullopt;
    }
    endpoint.base = std::string(text);
    while (endpoint.base.ends_with('/')) endpoint.base.pop_back();
    return endpoint;
}

}  // namespace tolvo::http
