#include "core/url/link_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/url/url.h"

namespace tolvo {

namespace {

// The URL the text names when it is one in the sense of `is_url`.
std::optional<Url> link_url(std::string_view text) {
    if (text.find(':') == std::string_view::npos) return std::nullopt;
    std::optional<Url> url = parse_url(text);
    if (!url) return std::nullopt;
    if (url->host) {
        if (url->host->empty()) return std::nullopt;
        return url;
    }
    // Without a host, only a URL that cannot be a base: its text does not go on with "/".
    const std::string serialized = serialize_url(*url);
    if (serialized.size() > url->scheme.size() + 1 && serialized[url->scheme.size() + 1] == '/') return std::nullopt;
    return url;
}

std::string working_directory() {
    std::vector<char> buffer(4096);
    while (true) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

bool is_url(std::string_view text) { return link_url(text).has_value(); }

std::string normalize_absolute_path(std::string_view path, std::string_view given) {
    std::vector<std::string_view> stack;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view part = path.substr(at, slash - at);
        if (part == "..") {
            if (!stack.empty()) stack.pop_back();
        } else if (!part.empty() && part != ".") {
            stack.push_back(part);
        }
        at = slash + 1;
    }
    std::string out = "/";
    for (std::size_t i = 0; i < stack.size(); ++i) {
        if (i > 0) out += '/';
        out += stack[i];
    }
    if (!given.empty() && given.back() == '/' && out.back() != '/') out += '/';
    return out;
}

std::string normalize_link_target(std::string_view text) {
    if (std::optional<Url> url = link_url(text)) return serialize_url(*url, false);
    if (!text.empty() && text.front() == '/') return normalize_absolute_path(text, text);
    return std::string(text);
}

std::string resolve_link_target(std::string_view target, std::optional<std::string_view> base) {
    if (!base || is_url(target)) return normalize_link_target(target);
    if (std::optional<Url> base_url = link_url(*base)) {
        if (std::optional<Url> joined = parse_url(target, &*base_url)) return serialize_url(*joined, false);
        return normalize_link_target(target);
    }
    if (!base->empty() && base->front() == '/' && (target.empty() || target.front() != '/')) {
        const std::string_view directory = base->substr(0, base->rfind('/') + 1);
        std::string joined(directory);
        joined += target;
        return normalize_link_target(joined);
    }
    return normalize_link_target(target);
}

std::string absolutize_link_target(std::string_view text) {
    if (is_url(text) || (!text.empty() && text.front() == '/')) return normalize_link_target(text);
    const bool dotted = text == "." || text == ".." || text.starts_with("./") || text.starts_with("../");
    if (!dotted) {
        // The system would stop at a NUL and look at another entry than was named.
        if (text.find('\0') != std::string_view::npos) return std::string(text);
        struct stat info {};
        if (::stat(std::string(text).c_str(), &info) != 0) return std::string(text);
    }
    std::string joined = working_directory();
    joined += '/';
    joined += text;
    return normalize_absolute_path(joined, text);
}

}  // namespace tolvo
