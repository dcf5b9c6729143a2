// The inline rules of the reStructuredText importer, over the characters of a text.
#include <string>

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/delimiters.h"
#include "libs/vemra/import/markdown/emphasis.h"
#include "libs/vemra/import/rst/rst.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

std::u32string_view trimmed(std::u32string_view chars) {
    while (!chars.empty() && is_white_space(chars.front())) chars.remove_prefix(1);
    while (!chars.empty() && is_white_space(chars.back())) chars.remove_suffix(1);
    return chars;
}

bool has_white_space(std::u32string_view chars) {
    for (char32_t c : chars) {
        if (is_white_space(c)) return true;
    }
    return false;
}

class RstInline {
public:
    explicit RstInline(std::u32string_view chars) : chars_(chars), searches_(chars), closers_(chars) {}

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
        bool doubled = i + 1 < chars_.size() && chars_[i + 1] == c;
        std::optional<std::size_t> next;
        if (c == U'*') next = emphasis(i, doubled ? 2 : 1);
        if (c == U'[' && i + 1 < chars_.size() && chars_[i + 1] == U'#') next = footnote_reference(i);
        if (c == U'`') next = doubled ? literal(i) : reference(i);
        if (next) return *next;
        if (c == U'\\' && i + 1 < chars_.size() && is_ascii_punctuation(chars_[i + 1])) {
            append_utf8(pending_, chars_[i + 1]);
            return i + 2;
        }
        append_utf8(pending_, c);
        return i + 1;
    }

    std::optional<std::size_t> emphasis(std::size_t i, std::size_t width) {
        std::size_t body = i + width;
        if (body >= chars_.size() || is_white_space(chars_[body])) return std::nullopt;
        auto close = closers_.find(width, body);
        if (!close) return std::nullopt;
        emit(sim(width == 2 ? "**" : "*", RstInline(chars_.substr(body, *close - body)).run()));
        return *close + width;
    }

    std::optional<std::size_t> footnote_reference(std::size_t i) {
        auto close = search(U"]_", i + 2);
        if (!close) return std::nullopt;
        emit(EndoNode{endo::Deixis{"^", utf8_text(chars_.substr(i + 2, *close - i - 2)), {}, std::nullopt}});
        return *close + 2;
    }

    std::optional<std::size_t> literal(std::size_t i) {
        auto close = search(U"``", i + 2);
        if (!close) return std::nullopt;
        emit(EndoNode{endo::Verbatim{utf8_text(chars_.substr(i + 2, *close - i - 2)), {}, std::nullopt}});
        return *close + 2;
    }

    // "`text <url>`_": the text, then the link; the URL alone when the text
    // is empty or the URL itself.
    std::optional<std::size_t> reference(std::size_t i) {
        auto end = search(U"`_", i + 1);
        if (!end || *end == i + 1 || chars_[*end - 1] != U'>' || search(U"`", i + 1) != end) return std::nullopt;
        std::size_t gt = *end - 1;
        std::optional<std::size_t> opening;
        for (std::size_t k = gt; k > i + 1 && !opening; --k) {
            if (chars_[k - 1] == U'<') opening = k - 1;
        }
        if (!opening || (*opening != i + 1 && !is_white_space(chars_[*opening - 1]))) return std::nullopt;
        std::size_t lt = *opening;
        std::u32string_view url = chars_.substr(lt + 1, gt - lt - 1);
        if (url.empty() || has_white_space(url) || url.back() == U'_') return std::nullopt;
        std::u32string_view display = trimmed(chars_.substr(i + 1, lt - i - 1));
        if (display.empty() || display == url) {
            emit(make_link_sim(utf8_text(url)));
        } else {
            flush();
            append_endo_nodes(nodes_, RstInline(display).run());
            emit(EndoNode{endo::Text{" ("}});
            emit(make_link_sim(utf8_text(url)));
            emit(EndoNode{endo::Text{")"}});
        }
        std::size_t after = *end + 2;
        return after < chars_.size() && chars_[after] == U'_' ? after + 1 : after;
    }

    // The first `delimiter` from `from` on, or none.
    std::optional<std::size_t> search(std::u32string_view delimiter, std::size_t from) {
        ClosingDelimiter found = searches_.find(delimiter, from);
        return found.found ? std::optional(found.position) : std::nullopt;
    }

    static EndoNode sim(std::string name, std::vector<EndoNode> children) {
        endo::SimSpan span;
        span.sim = std::move(name);
        span.grammata = std::move(children);
        return EndoNode{std::move(span)};
    }

    void flush() {
        if (!pending_.empty()) nodes_.push_back(EndoNode{endo::Text{std::move(pending_)}});
        pending_.clear();
    }

    void emit(EndoNode node) {
        flush();
        nodes_.push_back(std::move(node));
    }

    std::u32string_view chars_;
    std::string pending_;
    std::vector<EndoNode> nodes_;
    DelimiterCache searches_;
    StarClosers closers_;
};

}  // namespace

std::vector<EndoNode> parse_rst_inline(std::string_view text) {
    std::u32string chars = code_points(text);
    return RstInline(chars).run();
}

}  // namespace tolvo::vemra
