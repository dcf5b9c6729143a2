#include <algorithm>
#include <map>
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

// The end of the "[[target]]" or "[[target][label]]" at `i` and where its
// label begins, or an end of 0 when no link starts there.
struct LinkShape {
    std::size_t end = 0;
    std::optional<std::size_t> label;
};

LinkShape read_link(DelimiterCache& cache, std::size_t i) {
    ClosingDelimiter end = cache.find(U"]]", i + 2);
    if (!end.found) return {};
    ClosingDelimiter label = cache.find(U"][", i + 2);
    if (label.found && label.position < end.position) return {end.position + 2, label.position};
    ClosingDelimiter bracket = cache.find(U"]", i + 2);
    if (bracket.position < end.position) return {};
    return {end.position + 2, std::nullopt};
}

// One call's walk over the characters.
struct OrgInline {
    explicit OrgInline(std::string_view text) : chars(code_points(text)) {}

    std::u32string chars;
    DelimiterCache cache{chars, kOrgClosersBefore};
    InlineOutput out;
    // Links are read before emphasis, so a marker inside one closes nothing:
    // for each marker, the positions where it can close outside every link,
    // found in one pass over the text when the marker first opens.
    std::map<char32_t, std::vector<std::size_t>> closers;
    std::optional<std::vector<std::pair<std::size_t, std::size_t>>> link_spans;

    std::string slice(std::size_t from, std::size_t to) const {
        return utf8_text(std::u32string_view(chars).substr(from, to - from));
    }
    bool at(std::size_t i, std::u32string_view text) const { return std::u32string_view(chars).substr(i).starts_with(text); }

    void emit(EndoNode node) { out.emit(std::move(node)); }

    // "[[target]]" or "[[target][label]]": the position after it, or 0.
    std::size_t link(std::size_t i) {
        const LinkShape shape = read_link(cache, i);
        if (shape.end == 0) return 0;
        if (shape.label) {
            emit(EndoNode{endo::Text{slice(*shape.label + 2, shape.end - 2) + " ("}});
            emit(make_link_sim(slice(i + 2, *shape.label)));
            emit(EndoNode{endo::Text{")"}});
        } else {
            emit(make_link_sim(slice(i + 2, shape.end - 2)));
        }
        return shape.end;
    }

    // The spans [start, end) of the text's links, in order.
    const std::vector<std::pair<std::size_t, std::size_t>>& links() {
        if (link_spans) return *link_spans;
        link_spans.emplace();
        DelimiterCache own(chars);
        for (ClosingDelimiter open = own.find(U"[[", 0); open.found;) {
            const std::size_t end = read_link(own, open.position).end;
            if (end != 0) link_spans->emplace_back(open.position, end);
            open = own.find(U"[[", end != 0 ? end : open.position + 1);
        }
        return *link_spans;
    }

    // The first position after `i` where `marker` can close outside a link.
    std::optional<std::size_t> closer_after(char32_t marker, std::size_t i) {
        auto [found, added] = closers.try_emplace(marker);
        std::vector<std::size_t>& positions = found->second;
        if (added) {
            const auto& spans = links();
            std::size_t span = 0;
            for (std::size_t k = 0; k < chars.size(); ++k) {
                if (chars[k] != marker || !delimiter_can_close(chars, k, kOrgClosersBefore)) continue;
                while (span < spans.size() && spans[span].second <= k) ++span;
                if (span < spans.size() && spans[span].first < k) continue;
                positions.push_back(k);
            }
        }
        auto next = std::upper_bound(positions.begin(), positions.end(), i);
        if (next == positions.end()) return std::nullopt;
        return *next;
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

    // An emphasis, verbatim or code span: the position after it, or 0.
    std::expected<std::size_t, VemraError> emphasis(std::size_t i) {
        if (!emphasis_can_open(chars, i, kOrgOpenersAfter)) return 0;
        const std::optional<std::size_t> closer = closer_after(chars[i], i);
        if (!closer) return 0;
        std::string content = slice(i + 1, *closer);
        if (chars[i] == '=' || chars[i] == '~') {
            emit(EndoNode{endo::Verbatim{std::move(content), {}, std::nullopt}});
        } else {
            auto inner = parse_org_inline(content);
            if (!inner) return std::unexpected(std::move(inner.error()));
            emit(EndoNode{endo::SimSpan{utf8_text(std::u32string(1, chars[i])), std::move(*inner), {}, std::nullopt, 1}});
        }
        return *closer + 1;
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
