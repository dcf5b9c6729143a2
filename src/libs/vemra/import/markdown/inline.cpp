// The inline rules of the Markdown importer, over the characters of a text.
#include <array>
#include <string>
#include <vector>

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/markdown/inline_rules.h"
#include "libs/vemra/import/markdown/markdown.h"
#include "libs/vemra/nodes/nodes.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

bool is_scheme_start(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

bool is_scheme_char(char32_t c) {
    return is_scheme_start(c) || (c >= U'0' && c <= U'9') || c == U'+' || c == U'-' || c == U'.';
}

// "scheme:rest" with no white space and no "<" anywhere, and a rest.
bool is_autolink(std::u32string_view target) {
    std::size_t i = 0;
    if (target.empty() || !is_scheme_start(target[0])) return false;
    while (i < target.size() && is_scheme_char(target[i])) ++i;
    if (i == target.size() || target[i] != U':' || i + 1 == target.size()) return false;
    for (char32_t c : target) {
        if (is_white_space(c) || c == U'<') return false;
    }
    return true;
}

class MarkdownInline : public InlineWalk<MarkdownInline> {
public:
    using InlineWalk::InlineWalk;

    // Reads what starts at `i`; the position after it.
    std::size_t step(std::size_t i) {
        char32_t c = chars_[i];
        std::optional<std::size_t> next;
        if (c == U'*') next = emphasis(i);
        if (c == U'<') next = autolink(i);
        if (c == U'[' && i + 1 < chars_.size() && chars_[i + 1] == U'^') next = callout(i);
        // An image's "[" stays text: inline images are not read.
        if (c == U'[' && !next && (i == 0 || chars_[i - 1] != U'!')) next = link(i);
        if (c == U'`') next = code_span(i);
        if (next) return *next;
        if (c == U'\\' || opens_construct(c)) return plain(i);
        // A run of characters that open nothing reads as text at once, as it would one by one.
        std::size_t end = i + 1;
        while (end < chars_.size() && chars_[end] != U'\\' && !opens_construct(chars_[end])) ++end;
        out_.add_chars(chars_.substr(i, end - i));
        return end;
    }

private:
    static bool opens_construct(char32_t c) { return c == U'*' || c == U'<' || c == U'[' || c == U'`'; }

    // "***" then "**" for a run of three or more stars, else the run itself.
    std::optional<std::size_t> emphasis(std::size_t i) {
        std::size_t run = 0;
        while (i + run < chars_.size() && chars_[i + run] == U'*') ++run;
        std::array<std::size_t, 2> widths{run >= 3 ? 3u : run, run >= 3 ? 2u : 0u};
        for (std::size_t width : widths) {
            if (width == 0) continue;
            std::size_t body = i + width;
            if (body >= chars_.size() || is_white_space(chars_[body])) continue;
            auto close = closers_.find(width, body);
            if (!close) continue;
            std::vector<EndoNode> inner = MarkdownInline(chars_.substr(body, *close - body)).run();
            if (width == 3) inner = single_endo_sim("**", std::move(inner), {});
            out_.add_all(single_endo_sim(width == 2 ? "**" : "*", std::move(inner), {}));
            return *close + width;
        }
        return std::nullopt;
    }

    // "<scheme:rest>" links to itself; "<name@host>" shows the address and
    // links to "mailto:" it.
    std::optional<std::size_t> autolink(std::size_t i) {
        auto close = search(U">", i + 1);
        if (!close) return std::nullopt;
        const std::u32string_view target = chars_.substr(i + 1, *close - i - 1);
        if (is_autolink(target)) {
            out_.add(make_link_sim(utf8_text(target)));
        } else if (is_email_autolink(target)) {
            out_.add_labelled_link({EndoNode{endo::Text{utf8_text(target)}}}, "mailto:" + utf8_text(target));
        } else {
            return std::nullopt;
        }
        return *close + 1;
    }

    std::optional<std::size_t> callout(std::size_t i) {
        auto close = search(U"]", i + 2);
        if (!close) return std::nullopt;
        out_.add(EndoNode{endo::Deixis{"^", utf8_text(chars_.substr(i + 2, *close - i - 2)), {}, std::nullopt}});
        return *close + 1;
    }

    // "[label](url)": the label, then the link; the link alone when the
    // label is blank or the URL itself, the label alone without a URL.
    // Brackets inside the label pair as they open and close, so that a label
    // holding an image or another bracketed text ends where its own bracket
    // does; parentheses inside the URL pair too ("b_(c)"), and an unpaired
    // "(" runs to the first ")".
    std::optional<std::size_t> link(std::size_t i) {
        auto close = brackets_.closing(i);
        if (!close || *close + 1 >= chars_.size() || chars_[*close + 1] != U'(') return std::nullopt;
        auto paren = parens_.closing(*close + 1);
        if (!paren) paren = search(U")", *close + 2);
        if (!paren) return std::nullopt;
        std::u32string_view label = chars_.substr(i + 1, *close - i - 1);
        std::u32string_view url = trim_chars(chars_.substr(*close + 2, *paren - *close - 2));
        if (url.empty()) {
            out_.add_all(MarkdownInline(label).run());
        } else if (trim_chars(label).empty() || label == url) {
            out_.add(make_link_sim(utf8_text(url)));
        } else {
            out_.add_labelled_link(MarkdownInline(label).run(), utf8_text(url));
        }
        return *paren + 1;
    }

    std::optional<std::size_t> code_span(std::size_t i) {
        auto close = search(U"`", i + 1);
        if (!close) return std::nullopt;
        out_.add(EndoNode{endo::Verbatim{utf8_text(chars_.substr(i + 1, *close - i - 1)), {}, std::nullopt}});
        return *close + 1;
    }

    DelimiterPairs brackets_{chars_, U'[', U']'};
    DelimiterPairs parens_{chars_, U'(', U')'};
};

}  // namespace

std::vector<EndoNode> markdown_inline(std::string_view text) {
    std::u32string chars = code_points(text);
    return MarkdownInline(chars).run();
}

}  // namespace tolvo::vemra
