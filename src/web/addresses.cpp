#include "web/addresses.h"

#include "core/encoding/encoding.h"
#include "core/url/url_parts.h"

namespace tolvo {

namespace {

std::string path_text(const Url& url) {
    if (url.has_opaque_path) return url.opaque_path;
    std::string out;
    for (const std::string& segment : url.path) out += "/" + segment;
    return out;
}

}  // namespace

std::optional<std::string> relative_page_path(const Url& address, const Url& base) {
    if (address.host != base.host || address.scheme != base.scheme) return std::nullopt;
    std::string decoded = url::percent_decode(path_text(address));
    const std::string p = is_utf8(decoded) ? std::move(decoded) : decode_with_label(decoded, "utf-8").value_or(std::string());
    std::string b = path_text(base);
    while (!b.empty() && b.back() == '/') b.pop_back();
    std::string_view rest = p;
    if (!b.empty()) {
        if (!rest.starts_with(b)) return std::nullopt;
        rest.remove_prefix(b.size());
    }
    std::string_view s = rest;
    while (s.starts_with('/')) s.remove_prefix(1);
    if (s.empty() || rest.ends_with('/')) return std::string(s) + "index.html";
    return std::string(s);
}

std::vector<std::string> page_path_candidates(const std::string& relative) {
    std::vector<std::string> out{relative};
    if (relative.size() > 10 && relative.ends_with("/index.html")) {
        out.push_back(relative.substr(0, relative.size() - 11));
        return out;
    }
    if (relative == "index.html") return out;
    const std::size_t slash = relative.rfind('/');
    const std::string_view last = slash == std::string::npos ? std::string_view(relative)
                                                             : std::string_view(relative).substr(slash + 1);
    if (last.find('.') != std::string_view::npos) return out;
    out.push_back(relative + ".html");
    out.push_back(relative + "/index.html");
    return out;
}

}  // namespace tolvo
