#include "core/text/white_space.h"
#include "text/readers/markdown/markdown.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo {

namespace {

bool key_char(char32_t c) { return is_alphabetic(c) || is_numeric(c) || c == '_'; }

bool joining_punctuation(char32_t c) {
    return std::u32string_view(U"#$%&+-./:<>?~").find(c) != std::u32string_view::npos;
}

bool opens_after(char32_t c) { return is_white_space(c) || c == '(' || c == '-' || c == ';'; }

// The citations inside one bracket's content.
void scan_bracket(std::u32string_view inside, std::vector<MarkdownCitation>& out) {
    std::size_t i = 0;
    while (i < inside.size()) {
        if (inside[i] != '@' || (i > 0 && !opens_after(inside[i - 1])) || i + 1 >= inside.size() ||
            !key_char(inside[i + 1])) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < inside.size()) {
            if (key_char(inside[end])) ++end;
            else if (joining_punctuation(inside[end]) && end + 1 < inside.size() && key_char(inside[end + 1])) end += 2;
            else break;
        }
        const std::size_t semicolon = inside.find(U';', end);
        const std::size_t stop = semicolon == std::u32string_view::npos ? inside.size() : semicolon;
        std::string locator(trim_white_space(utf8_text(inside.substr(end, stop - end))));
        const std::size_t commas = locator.find_first_not_of(',');
        locator = std::string(trim_white_space(std::string_view(locator).substr(commas == std::string::npos ? locator.size() : commas)));
        MarkdownCitation citation{utf8_text(inside.substr(i + 1, end - i - 1)), std::nullopt};
        if (!locator.empty()) citation.locator = std::move(locator);
        out.push_back(std::move(citation));
        if (semicolon == std::u32string_view::npos) return;
        i = semicolon;
    }
}

}  // namespace

// The brackets are found in the bytes (ASCII never occurs inside a longer
// UTF-8 sequence); only a bracket that holds an "@" is decoded.
void scan_citations(std::string_view text, std::vector<MarkdownCitation>& out) {
    if (text.find('@') == std::string_view::npos) return;
    std::size_t from = 0;
    for (;;) {
        const std::size_t open = text.find('[', from);
        if (open == std::string_view::npos || open + 1 >= text.size()) return;
        const std::size_t close = text.find(']', open + 1);
        if (close == std::string_view::npos) return;
        const std::string_view inside = text.substr(open + 1, close - open - 1);
        if (inside.find('@') != std::string_view::npos) scan_bracket(code_points(inside), out);
        from = close + 1;
    }
}

}  // namespace tolvo
