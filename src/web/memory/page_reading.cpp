#include "web/memory/page_reading.h"

#include <array>

#include "core/encoding/encoding.h"
#include "core/text/ascii_case.h"
#include "core/text/white_space.h"
#include "core/url/url_parts.h"
#include "text/readers/html/tree.h"

namespace tolvo {

namespace {

using html_text::HtmlTree;

// The address an href of a canonical or version-of link gives, when absolute.
std::optional<Url> absolute_href(std::string_view href) {
    const std::string_view trimmed = trim_white_space(href);
    if (trimmed.starts_with("//")) return parse_url("https:" + std::string(trimmed));
    return parse_url(trimmed);
}

bool has_token(std::string_view list, std::string_view token) {
    std::size_t at = 0;
    while (at < list.size()) {
        const std::string_view rest = trim_leading_white_space(list.substr(at));
        if (rest.empty()) break;
        std::size_t end = 0;
        while (end < rest.size() && white_space_prefix(rest.substr(end)) == 0) ++end;
        if (rest.substr(0, end) == token) return true;
        at = list.size() - rest.size() + end;
    }
    return false;
}

bool is_skipped(std::string_view name) {
    static constexpr std::array<std::string_view, 5> kSkipped = {"nav", "style", "header", "footer", "script"};
    for (const std::string_view s : kSkipped)
        if (name == s) return true;
    return false;
}

}  // namespace

std::optional<Url> canonical_link_url(const html::HtmlDocument& doc) {
    const HtmlTree tree(doc);
    std::optional<std::uint32_t> canonical;
    std::optional<std::uint32_t> version_of;
    for (std::uint32_t id = 1; id < doc.nodes.size() && !(canonical && version_of); ++id) {
        if (tree.name(id) != "link") continue;
        const std::optional<std::string_view> rel = tree.attribute(id, "rel");
        if (!rel) continue;
        if (!canonical && ascii_equal_ignoring_case(*rel, "canonical")) canonical = id;
        if (!version_of && ascii_equal_ignoring_case(*rel, "dc:isVersionOf")) version_of = id;
    }
    for (const std::optional<std::uint32_t>& link : {canonical, version_of}) {
        if (!link) continue;
        const std::optional<std::string_view> href = tree.attribute(*link, "href");
        if (!href) continue;
        if (std::optional<Url> url = absolute_href(*href)) return url;
    }
    return std::nullopt;
}

std::vector<FoundLink> body_links(const html::HtmlDocument& doc) {
    const HtmlTree tree(doc);
    std::uint32_t body = 0;
    for (std::uint32_t id = 1; id < doc.nodes.size() && body == 0; ++id)
        if (tree.name(id) == "body") body = id;
    std::vector<FoundLink> out;
    if (body == 0) return out;
    std::vector<std::uint32_t> stack{body};
    while (!stack.empty()) {
        const std::uint32_t id = stack.back();
        stack.pop_back();
        const std::string_view name = tree.name(id);
        if (is_skipped(name)) continue;
        if (name == "a") {
            if (const std::optional<std::string_view> href = tree.attribute(id, "href")) {
                const std::string_view trimmed = trim_white_space(*href);
                if (!trimmed.empty()) {
                    const std::optional<std::string_view> cls = tree.attribute(id, "class");
                    out.push_back(FoundLink{std::string(trimmed), cls && has_token(*cls, "new")});
                }
            }
        }
        const std::span<const std::uint32_t> kids = tree.children(id);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

std::string_view relative_saved_path(std::string_view path) {
    while (path.starts_with("./")) path.remove_prefix(2);
    while (path.starts_with('/')) path.remove_prefix(1);
    return path;
}

bool has_page_extension(std::string_view path) {
    const std::string lower = ascii_lower(path.substr(path.size() < 5 ? 0 : path.size() - 5));
    return lower.ends_with(".html") || lower.ends_with(".htm");
}

std::string decoded_url_path(const Url& url) {
    std::string path;
    if (url.has_opaque_path) {
        path = url.opaque_path;
    } else {
        for (const std::string& segment : url.path) path += "/" + segment;
    }
    std::string decoded = url::percent_decode(path);
    if (is_utf8(decoded)) return decoded;
    return decode_with_label(decoded, "utf-8").value_or(std::string());
}

}  // namespace tolvo
