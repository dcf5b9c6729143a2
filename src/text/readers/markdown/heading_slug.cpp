#include "text/readers/markdown/markdown.h"
#include "unicode/case.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo {

namespace {

std::string heading_slug_base(std::string_view text) {
    std::string slug;
    bool started = false;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_code_point(text, i);
        const bool alphabetic = is_alphabetic(c);
        started = started || alphabetic;
        if (!started) continue;
        if (alphabetic || is_numeric(c) || c == '-' || c == '.' || c == '_') append_lower_mapping(c, slug);
        else if (is_white_space(c)) slug.push_back('-');
    }
    if (slug.empty()) slug = "section";
    return slug;
}

std::string unique_heading_id(std::string slug, HeadingIds& ids) {
    auto [at, fresh] = ids.try_emplace(slug, 0);
    if (fresh) return slug;
    // Every id handed out is entered, so a heading whose own slug is an
    // earlier suffixed id ("A-1" after "A", "A") still gets a unique one.
    for (;;) {
        std::string candidate = slug + "-" + std::to_string(++at->second);
        if (ids.try_emplace(candidate, 0).second) return candidate;
    }
}

}  // namespace

std::string heading_slug(std::string_view text, HeadingIds& ids) { return unique_heading_id(heading_slug_base(text), ids); }

}  // namespace tolvo
