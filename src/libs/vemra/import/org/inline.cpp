#include <utility>

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/delimiters.h"
#include "libs/vemra/import/inline.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/org/org.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

bool is_org_marker(char32_t c) { return c == '*' || c == '/' || c == '_' || c == '+' || c == '=' || c == '~'; }

// Org's markup may also open after a hyphen ("built-in ~code~" style
// prose, "non-/italic/").
constexpr std::u32string_view kOrgOpenersAfter = U"\"'([{-";
// What may follow a closing marker besides white space; any other character
// leaves the marker plain ("https://", "a/b").
constexpr std::u32string_view kOrgClosersBefore = U"-.,;:!?')}\"\\[";

// One call's walk over the characters.
struct OrgInline {
    explicit OrgInline(std::string_view text) : chars(code_points(text)) {}

    std::u32string chars;
    DelimiterCache cache{chars, kOrgClosersBefore};
    InlineOutput out;

    std::string slice(std::size_t from, std::size_t to) const {
        return utf8_text(std::u32string_view(chars).substr(from, to - from));
    }
    bool at(std::size_t i, std::u32string_view text) const { return std::u32string_view(chars).substr(i).starts_with(text); }

    void emit(EndoNode node) { out.emit(std::move(node)); }

    // "[[target]]" or "[[target][label]]": the position after it, or 0.
    std::size_t link(std::size_t i) {
        ClosingDelimiter end = cache.find(U"]]", i + 2);
        if (!end.found) return 0;
        ClosingDelimiter label = cache.find(U"][", i + 2);
        if (label.found && label.position < end.position) {
            emit(EndoNode{endo::Text{slice(label.position + 2, end.position) + " ("}});
            emit(make_link_sim(slice(i + 2, label.position)));
            emit(EndoNode{endo::Text{")"}});
            return end.position + 2;
        }
        ClosingDelimiter bracket = cache.find(U"]", i + 2);
        if (bracket.position < end.position) return 0;
        emit(make_link_sim(slice(i + 2, end.position)));
        return end.position + 2;
    }

    // "[fn:label]": the position after it, or 0.
    std::size_t footnote_reference(std::size_t i) {
        std::size_t j = i + 4;
        while (j < chars.size() && is_org_footnote_label_char(chars[j])) ++j;
        if (j == i + 4 || j >= chars.size() || chars[j] != ']') return 0;
        emit(EndoNode{endo::Deixis{"^", slice(i + 4, j), {}, std::nullopt}});
        return j + 1;
    }

    // "<<name>>": the position after it, or 0.
    std::size_t target(std::size_t i) {
        if (i > 0 && chars[i - 1] == '<') return 0;
        ClosingDelimiter end = cache.find(U">>", i + 2);
        if (!end.found || end.position == i + 2) return 0;
        if (end.position + 2 < chars.size() && chars[end.position + 2] == '>') return 0;
        for (std::size_t k = i + 2; k < end.position; ++k) {
            if (is_white_space(chars[k]) || chars[k] == '<' || chars[k] == '>') return 0;
        }
        emit(EndoNode{endo::Anchor{slice(i + 2, end.position)}});
        return end.position + 2;
    }

    // A plain link "https://…" in running text, at the start of a word: its
    // path runs to white space or a bracket, without trailing punctuation
    // other than "/". The position after it, or 0.
    std::size_t plain_link(std::size_t i) {
        if (i > 0 && (is_ascii_alnum(chars[i - 1]) || chars[i - 1] == '_')) return 0;
        std::size_t path = 0;
        for (std::u32string_view scheme : {U"https://", U"http://", U"ftp://", U"mailto:"}) {
            if (at(i, scheme)) path = i + scheme.size();
        }
        if (path == 0) return 0;
        std::size_t end = path;
        while (end < chars.size() && !is_white_space(chars[end]) &&
               std::u32string_view(U"[]()<>").find(chars[end]) == std::u32string_view::npos) {
            ++end;
        }
        while (end > path && chars[end - 1] != '/' && is_ascii_punctuation(chars[end - 1])) --end;
        if (end == path) return 0;
        emit(make_link_sim(slice(i, end)));
        return end;
    }

    // The position after the "[[…]]" that starts at or after `from` and holds
    // `at`, or 0 when no such link holds it.
    std::size_t end_of_link_around(std::size_t from, std::size_t at) {
        for (ClosingDelimiter open = cache.find(U"[[", from); open.found && open.position < at;) {
            const ClosingDelimiter close = cache.find(U"]]", open.position + 2);
            if (!close.found) return 0;
            if (close.position + 2 > at) return close.position + 2;
            open = cache.find(U"[[", close.position + 2);
        }
        return 0;
    }

    // An emphasis, verbatim or code span: the position after it, or 0.
    std::expected<std::size_t, VemraError> emphasis(std::size_t i) {
        if (!emphasis_can_open(chars, i, kOrgOpenersAfter)) return 0;
        ClosingDelimiter closer = cache.find_closer(chars[i], i + 1);
        // Links are read before emphasis: a marker inside a link closes nothing.
        while (closer.found) {
            const std::size_t link_end = end_of_link_around(i + 1, closer.position);
            if (link_end == 0) break;
            closer = cache.find_closer(chars[i], link_end);
        }
        if (!closer.found) return 0;
        std::string content = slice(i + 1, closer.position);
        if (chars[i] == '=' || chars[i] == '~') {
            emit(EndoNode{endo::Verbatim{std::move(content), {}, std::nullopt}});
        } else {
            auto inner = parse_org_inline(content);
            if (!inner) return std::unexpected(std::move(inner.error()));
            emit(EndoNode{endo::SimSpan{utf8_text(std::u32string(1, chars[i])), std::move(*inner), {}, std::nullopt, 1}});
        }
        return closer.position + 1;
    }

    // The position after the construct that starts at `i`, or 0 when the
    // character there is plain.
    std::expected<std::size_t, VemraError> construct(std::size_t i) {
        if (at(i, U"[[")) return link(i);
        if (at(i, U"[fn:")) return footnote_reference(i);
        if (at(i, U"<<")) return target(i);
        if (is_org_marker(chars[i])) return emphasis(i);
        if (chars[i] == 'h' || chars[i] == 'f' || chars[i] == 'm') return plain_link(i);
        return 0;
    }
};

}  // namespace

std::expected<std::vector<EndoNode>, VemraError> parse_org_inline(std::string_view text) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Org));
    OrgInline walk(text);
    return walk_inline(walk);
}

bool is_org_footnote_label_char(char32_t c) { return is_ascii_alnum(c) || c == '-' || c == '_'; }

std::expected<void, VemraError> flush_org_paragraph(std::vector<std::string>& pending, std::vector<ParaNode>& body) {
    return flush_paragraph(pending, body, parse_org_inline);
}

}  // namespace tolvo::vemra
