// The inline rules of the Markdown importer, over the characters of a text.
#include <array>
#include <string>

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/delimiters.h"
#include "libs/vemra/import/markdown/emphasis.h"
#include "libs/vemra/import/markdown/markdown.h"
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

std::u32string_view trimmed(std::u32string_view chars) {
    while (!chars.empty() && is_white_space(chars.front())) chars.remove_prefix(1);
    while (!chars.empty() && is_white_space(chars.back())) chars.remove_suffix(1);
    return chars;
}

class MarkdownInline {
public:
    explicit MarkdownInline(std::u32string_view chars) : chars_(chars), searches_(chars), closers_(chars) {}

    std::vector<EndoNode> run() {
        std::size_t i = 0;
        while (i < chars_.size()) i = step(i);
        flush();
        return std::move(nodes_);
    }

private:
    // Reads what starts at `i`; the position after it.
    std::size_t step(std::size_t i) {
        char32_t c = chars_[i];
        std::optional<std::size_t> next;
        if (c == U'*') next = emphasis(i);
        if (c == U'<') next = autolink(i);
        if (c == U'[' && i + 1 < chars_.size() && chars_[i + 1] == U'^') next = callout(i);
        if (c == U'[' && !next && (i == 0 || chars_[i - 1] != U'!')) next = link(i);
        if (c == U'`') next = code_span(i);
        if (next) return *next;
        if (c == U'\\' && i + 1 < chars_.size() && is_ascii_punctuation(chars_[i + 1])) {
            append_utf8(pending_, chars_[i + 1]);
            return i + 2;
        }
        append_utf8(pending_, c);
        return i + 1;
    }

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
            if (width == 3) inner = {sim("**", std::move(inner))};
            emit(sim(width == 2 ? "**" : "*", std::move(inner)));
            return *close + width;
        }
        return std::nullopt;
    }

    std::optional<std::size_t> autolink(std::size_t i) {
        auto close = search(U">", i + 1);
        if (!close || !is_autolink(chars_.substr(i + 1, *close - i - 1))) return std::nullopt;
        emit(make_link_sim(utf8_text(chars_.substr(i + 1, *close - i - 1))));
        return *close + 1;
    }

    std::optional<std::size_t> callout(std::size_t i) {
        auto close = search(U"]", i + 2);
        if (!close) return std::nullopt;
        emit(EndoNode{endo::Deixis{"^", utf8_text(chars_.substr(i + 2, *close - i - 2)), {}, std::nullopt}});
        return *close + 1;
    }

    std::optional<std::size_t> link(std::size_t i) {
        auto close = search(U"]", i + 1);
        if (!close || *close + 1 >= chars_.size() || chars_[*close + 1] != U'(') return std::nullopt;
        auto paren = search(U")", *close + 2);
        if (!paren) return std::nullopt;
        std::u32string_view label = chars_.substr(i + 1, *close - i - 1);
        std::u32string_view url = trimmed(chars_.substr(*close + 2, *paren - *close - 2));
        if (url.empty()) {
            emit_all(MarkdownInline(label).run());
        } else if (trimmed(label).empty() || label == url) {
            emit(make_link_sim(utf8_text(url)));
        } else {
            emit_all(MarkdownInline(label).run());
            emit(text(" ("));
            emit(make_link_sim(utf8_text(url)));
            emit(text(")"));
        }
        return *paren + 1;
    }

    std::optional<std::size_t> code_span(std::size_t i) {
        auto close = search(U"`", i + 1);
        if (!close) return std::nullopt;
        emit(EndoNode{endo::Verbatim{utf8_text(chars_.substr(i + 1, *close - i - 1)), {}, std::nullopt}});
        return *close + 1;
    }

    // The first `delimiter` from `from` on, or none.
    std::optional<std::size_t> search(std::u32string_view delimiter, std::size_t from) {
        ClosingDelimiter found = searches_.find(delimiter, from);
        return found.found ? std::optional(found.position) : std::nullopt;
    }

    static EndoNode text(std::string t) { return EndoNode{endo::Text{std::move(t)}}; }

    static EndoNode sim(std::string name, std::vector<EndoNode> children) {
        endo::SimSpan span;
        span.sim = std::move(name);
        span.grammata = std::move(children);
        return EndoNode{std::move(span)};
    }

    void flush() {
        if (!pending_.empty()) nodes_.push_back(text(std::move(pending_)));
        pending_.clear();
    }

    void emit(EndoNode node) {
        flush();
        nodes_.push_back(std::move(node));
    }

    void emit_all(std::vector<EndoNode> nodes) {
        flush();
        append_endo_nodes(nodes_, std::move(nodes));
    }

    std::u32string_view chars_;
    std::string pending_;
    std::vector<EndoNode> nodes_;
    DelimiterCache searches_;
    StarClosers closers_;
};

}  // namespace

std::vector<EndoNode> markdown_inline(std::string_view text) {
    std::u32string chars = code_points(text);
    return MarkdownInline(chars).run();
}

}  // namespace tolvo::vemra
