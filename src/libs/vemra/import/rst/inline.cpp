// The inline rules of the reStructuredText importer, over the characters of a text.
#include <string>

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/delimiters.h"
#include "libs/vemra/import/markdown/inline_rules.h"
#include "libs/vemra/import/rst/rst.h"
#include "libs/vemra/nodes/nodes.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

bool has_white_space(std::u32string_view chars) {
    for (char32_t c : chars) {
        if (is_white_space(c)) return true;
    }
    return false;
}

bool is_mailbox_char(char32_t c) {
    return is_ascii_alnum(c) || c == U'.' || c == U'_' || c == U'%' || c == U'+' || c == U'-';
}

// Inline markup starts the text or follows white space or an opening mark.
bool may_start_markup(std::u32string_view chars, std::size_t i) {
    if (i == 0) return true;
    const char32_t before = chars[i - 1];
    return is_white_space(before) || std::u32string_view(U"'\"<([{-/").find(before) != std::u32string_view::npos;
}

class RstInline : public InlineWalk<RstInline> {
public:
    using InlineWalk::InlineWalk;

    // Reads what starts at `i`; the position after it.
    std::size_t step(std::size_t i) {
        char32_t c = chars_[i];
        bool doubled = i + 1 < chars_.size() && chars_[i + 1] == c;
        std::optional<std::size_t> next;
        if (c == U'*') next = emphasis(i, doubled ? 2 : 1);
        if (c == U'[' && i + 1 < chars_.size() && chars_[i + 1] == U'#') next = footnote_reference(i);
        if (c == U'`') next = doubled ? literal(i) : reference(i);
        if (c == U':') next = interpreted(i);
        if (!next && (c == U'h' || c == U'f' || c == U'm')) next = standalone_uri(i);
        if (!next && is_mailbox_char(c) && c != U'.' && (i == 0 || !is_mailbox_char(chars_[i - 1]))) next = email(i);
        return next ? *next : plain(i);
    }

private:
    // ":role:`text`": the text as written; what a role does with it is the
    // role's business (a class name, a cross-reference, a formula).
    std::optional<std::size_t> interpreted(std::size_t i) {
        if (!may_start_markup(chars_, i)) return std::nullopt;
        std::size_t k = i + 1;
        // Letters and digits, single "-", "_", ".", ":" or "+" inside.
        while (k < chars_.size() && (is_ascii_alnum(chars_[k]) ||
                                     (k > i + 1 && std::u32string_view(U"-_.:+").find(chars_[k]) !=
                                                       std::u32string_view::npos &&
                                      k + 1 < chars_.size() && is_ascii_alnum(chars_[k + 1])))) {
            ++k;
        }
        if (k == i + 1 || k + 2 >= chars_.size() || chars_[k] != U':' || chars_[k + 1] != U'`' ||
            is_white_space(chars_[k + 2]) || chars_[k + 2] == U'`') {
            return std::nullopt;
        }
        auto close = search(U"`", k + 2);
        if (!close || is_white_space(chars_[*close - 1])) return std::nullopt;
        out_.add(EndoNode{endo::Text{utf8_text(chars_.substr(k + 2, *close - k - 2))}});
        return *close + 1;
    }

    // A standalone URI "http://…", "https://…", "ftp://…" or "mailto:…" where
    // markup may start: the characters a URI holds, up to the last letter,
    // digit or one of "_~*/=+", so that the sentence's punctuation and a
    // closing bracket stay out of it.
    std::optional<std::size_t> standalone_uri(std::size_t i) {
        if (!may_start_markup(chars_, i)) return std::nullopt;
        std::size_t path = 0;
        for (std::u32string_view scheme : {U"http://", U"https://", U"ftp://", U"mailto:"}) {
            if (chars_.substr(i).starts_with(scheme)) path = i + scheme.size();
        }
        if (path == 0) return std::nullopt;
        std::size_t end = path;
        for (std::size_t k = path; k < chars_.size() && (is_ascii_alnum(chars_[k]) ||
                                                         std::u32string_view(U"-_.!~*'()[];/:@&=+$,%?#")
                                                                 .find(chars_[k]) != std::u32string_view::npos);
             ++k) {
            if (is_ascii_alnum(chars_[k]) || std::u32string_view(U"_~*/=+").find(chars_[k]) != std::u32string_view::npos) {
                end = k + 1;
            }
        }
        if (end == path) return std::nullopt;
        out_.add(make_link_sim(utf8_text(chars_.substr(i, end - i))));
        return end;
    }

    // A standalone e-mail address "name@host.domain", linked as "mailto:".
    std::optional<std::size_t> email(std::size_t i) {
        std::size_t at = i;
        while (at < chars_.size() && is_mailbox_char(chars_[at])) ++at;
        if (at == i || at >= chars_.size() || chars_[at] != U'@' || chars_[at - 1] == U'.') return std::nullopt;
        std::size_t end = at + 1;
        std::size_t dots = 0;
        for (std::size_t k = end; k < chars_.size(); ++k) {
            const char32_t c = chars_[k];
            if (is_ascii_alnum(c) || c == U'-') {
                end = k + 1;
            } else if (c == U'.' && k > at + 1 && k + 1 < chars_.size() && is_ascii_alnum(chars_[k + 1]) &&
                       chars_[k - 1] != U'.') {
                ++dots;
            } else {
                break;
            }
        }
        if (dots == 0 || end == at + 1) return std::nullopt;
        std::string address = utf8_text(chars_.substr(i, end - i));
        out_.add_labelled_link({EndoNode{endo::Text{address}}}, "mailto:" + address);
        return end;
    }

    std::optional<std::size_t> emphasis(std::size_t i, std::size_t width) {
        std::size_t body = i + width;
        if (body >= chars_.size() || is_white_space(chars_[body])) return std::nullopt;
        auto close = closers_.find(width, body);
        if (!close) return std::nullopt;
        out_.add_all(single_endo_sim(width == 2 ? "**" : "*", RstInline(chars_.substr(body, *close - body)).run(), {}));
        return *close + width;
    }

    std::optional<std::size_t> footnote_reference(std::size_t i) {
        auto close = search(U"]_", i + 2);
        if (!close) return std::nullopt;
        out_.add(EndoNode{endo::Deixis{"^", utf8_text(chars_.substr(i + 2, *close - i - 2)), {}, std::nullopt}});
        return *close + 2;
    }

    std::optional<std::size_t> literal(std::size_t i) {
        auto close = search(U"``", i + 2);
        if (!close) return std::nullopt;
        out_.add(EndoNode{endo::Verbatim{utf8_text(chars_.substr(i + 2, *close - i - 2)), {}, std::nullopt}});
        return *close + 2;
    }

    // "`text <url>`_": the text, then the link; the link alone when the text
    // is empty or the URL itself. A second "_" (an anonymous reference) is
    // taken with it.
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
        std::u32string_view display = trim_chars(chars_.substr(i + 1, lt - i - 1));
        if (display.empty() || display == url) {
            out_.add(make_link_sim(utf8_text(url)));
        } else {
            out_.add_labelled_link(RstInline(display).run(), utf8_text(url));
        }
        std::size_t after = *end + 2;
        return after < chars_.size() && chars_[after] == U'_' ? after + 1 : after;
    }

};

}  // namespace

std::vector<EndoNode> parse_rst_inline(std::string_view text) {
    std::u32string chars = code_points(text);
    return RstInline(chars).run();
}

}  // namespace tolvo::vemra
