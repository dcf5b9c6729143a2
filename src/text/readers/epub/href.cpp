#include "text/readers/epub/href.h"

#include "core/encoding/encoding.h"
#include "core/url/url_parts.h"

namespace tolvo::epub {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A URI scheme and its ":" at the start: a letter, then letters, digits, "+", "-" or ".".
bool starts_with_scheme(std::string_view text) {
    if (text.empty() || !is_ascii_letter(text[0])) return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') return true;
        if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

}  // namespace

std::string decode_href(std::string_view href) {
    const std::string_view path = href.substr(0, href.find('#'));
    std::string decoded = url::percent_decode(path);
    if (!is_utf8(decoded)) return std::string(path);
    return decoded;
}

bool is_relative_href(std::string_view text) {
    return text.find("://") == std::string_view::npos && !text.starts_with('/') && !starts_with_scheme(text);
}

std::string resolve_member_path(std::string_view base, std::string_view relative) {
    std::vector<std::string_view> kept;
    auto each_segment = [](std::string_view path, auto&& take) {
        for (std::size_t at = 0; at <= path.size();) {
            const std::size_t slash = std::min(path.find('/', at), path.size());
            take(path.substr(at, slash - at));
            at = slash + 1;
        }
    };
    each_segment(base, [&](std::string_view segment) {
        if (!segment.empty()) kept.push_back(segment);
    });
    each_segment(relative, [&](std::string_view segment) {
        if (segment.empty() || segment == ".") return;
        if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
            return;
        }
        kept.push_back(segment);
    });
    std::string out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) out.push_back('/');
        out += kept[i];
    }
    return out;
}

void rebase_block(DraftBlock& block, std::string_view href, std::string_view directory) {
    if (auto* ref = std::get_if<draft::Ref>(&block)) {
        std::string& target = ref->target;
        if (target.starts_with('#')) {
            target = std::string(href) + target;
        } else if (ref->internal == 0 && !is_relative_href(target)) {
            return;
        } else {
            const std::size_t hash = target.find('#');
            std::string rebased = resolve_member_path(directory, decode_href(target.substr(0, hash)));
            if (hash != std::string::npos) rebased += target.substr(hash);
            target = std::move(rebased);
        }
        if (ref->internal != 1) ref->internal = is_relative_href(target) ? 1 : 0;
        return;
    }
    std::string* id = nullptr;
    if (auto* anchor = std::get_if<draft::Anchor>(&block)) id = &anchor->id;
    else if (auto* own = std::get_if<draft::Id>(&block)) id = &own->id;
    if (id) *id = std::string(href) + "#" + *id;
}

}  // namespace tolvo::epub
