#include "libs/vemra/syntax/endo.h"

#include <algorithm>

#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/names.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

using Chars = std::u32string;

VemraError located(VemraErrorKind kind, Location location) {
    return VemraError{std::move(kind), std::move(location), {}};
}

VemraError syntax_at(const EndoCursor& c, std::uint64_t position, std::string message) {
    return located(VemraErrorKind::text(VemraErrorCode::Syntax, std::move(message)), cursor_location_at(c, position));
}

VemraError syntax_here(const EndoCursor& c, std::string message) { return syntax_at(c, c.position, std::move(message)); }

VemraError kind_at(const EndoCursor& c, std::uint64_t position, VemraErrorKind kind) {
    return located(std::move(kind), cursor_location_at(c, position));
}

VemraError kind_here(const EndoCursor& c, VemraErrorKind kind) { return kind_at(c, c.position, std::move(kind)); }

std::string text_of(std::u32string_view chars) { return utf8_text(chars); }

bool begins_with(const EndoCursor& c, std::uint64_t at, std::u32string_view text) {
    if (text.empty() || at > c.chars.size() || c.chars.size() - at < text.size()) return false;
    return std::u32string_view(c.chars).substr(at, text.size()) == text;
}

char32_t char_at(const EndoCursor& c, std::uint64_t at) { return at < c.chars.size() ? c.chars[at] : 0; }

// The parse of one run: the cursor, the dialektos and the pending text.
class EndoParser {
public:
    EndoParser(EndoCursor& cursor, const Dialektos& dialektos)
        : c_(cursor), d_(dialektos), sigil_(cursor.backslash_sigil ? U'\\' : U'@'),
          escape_(cursor.backslash_sigil ? U'@' : U'\\') {}

    EndoResult run(std::u32string_view terminator);

private:
    void flush() {
        if (pending_.empty()) return;
        out_.push_back(EndoNode{endo::Text{text_of(pending_)}});
        pending_.clear();
    }
    Chars sigils(std::size_t n) const { return Chars(n, sigil_); }
    std::string sigil_text(std::size_t n) const { return text_of(sigils(n)); }

    std::expected<void, VemraError> sigil_run();
    std::expected<void, VemraError> single();
    std::expected<void, VemraError> with_sim(const Sim& sim, std::uint64_t start, std::size_t written,
                                             Chars closing);
    std::expected<void, VemraError> double_run(std::uint64_t start);
    std::expected<void, VemraError> triple_run(std::uint64_t start);
    std::expected<std::string, VemraError> monosim_parameter();
    std::expected<std::string, VemraError> axioma_reference();

    EndoCursor& c_;
    const Dialektos& d_;
    char32_t sigil_;
    char32_t escape_;
    Chars pending_;
    std::vector<EndoNode> out_;
};

EndoResult EndoParser::run(std::u32string_view terminator) {
    while (c_.position < c_.chars.size()) {
        if (begins_with(c_, c_.position, terminator)) break;
        char32_t ch = c_.chars[c_.position];
        if (ch == escape_) {
            char32_t next = char_at(c_, c_.position + 1);
            if (c_.position + 1 < c_.chars.size() && (next == sigil_ || next == U'|')) {
                pending_ += next;
                c_.position += 2;
            } else {
                pending_ += escape_;
                c_.position += 1;
            }
            continue;
        }
        if (ch == U'|' && c_.position + 1 < c_.chars.size() && c_.chars[c_.position + 1] == sigil_) {
            c_.position += 1;
            continue;
        }
        if (ch == sigil_) {
            if (auto r = sigil_run(); !r) return std::unexpected(std::move(r.error()));
            continue;
        }
        pending_ += ch;
        c_.position += 1;
    }
    flush();
    return std::move(out_);
}

std::expected<void, VemraError> EndoParser::sigil_run() {
    std::uint64_t start = c_.position;
    std::uint64_t n = 0;
    while (char_at(c_, start + n) == sigil_ && start + n < c_.chars.size()) ++n;
    if (n == 1) return single();
    if (n == 2) return double_run(start);
    if (n == 3) return triple_run(start);
    if (n == 4) return std::unexpected(syntax_at(c_, start, "enmedia is only valid in para-context"));
    return std::unexpected(kind_at(c_, start, VemraErrorKind::sigil_run_too_long(n)));
}

std::expected<void, VemraError> EndoParser::single() {
    std::uint64_t start = c_.position;
    char32_t next = char_at(c_, start + 1);
    bool has_next = start + 1 < c_.chars.size();
    if (has_next && next == U'(') {
        flush();
        if (char_at(c_, start + 2) == U'"' && start + 2 < c_.chars.size()) {
            c_.position = start + 3;
            auto content = take_until_terminator(c_, U"\")");
            if (!content) return std::unexpected(syntax_here(c_, "unterminated milestone"));
            std::string text = text_of(*content);
            std::size_t colon = text.find(':');
            if (colon == std::string::npos) {
                return std::unexpected(syntax_here(c_, "milestone `" + text + "` has no scheme separator `:`"));
            }
            std::string scheme = text.substr(0, colon);
            std::string value = text.substr(colon + 1);
            if (!is_kebab_name(scheme)) {
                return std::unexpected(syntax_here(c_, "invalid milestone scheme `" + scheme + "`"));
            }
            if (!is_name_list(value)) {
                return std::unexpected(syntax_here(c_, "invalid milestone value `" + value + "`"));
            }
            auto suffix = parse_episim_suffix(c_);
            if (!suffix) return std::unexpected(std::move(suffix.error()));
            if (suffix->onym) return std::unexpected(syntax_here(c_, "a milestone cannot carry an onym suffix"));
            out_.push_back(EndoNode{endo::Milestone{std::move(scheme), std::move(value), std::move(suffix->genoses), {}}});
            return {};
        }
        c_.position = start + 2;
        auto onym = take_until_terminator(c_, U")");
        if (!onym) return std::unexpected(syntax_here(c_, "unterminated onym anchor"));
        std::string text = text_of(*onym);
        if (!is_name_token(text)) {
            return std::unexpected(kind_here(c_, VemraErrorKind::text(VemraErrorCode::InvalidOnym, text)));
        }
        out_.push_back(EndoNode{endo::Anchor{std::move(text)}});
        return {};
    }
    if (has_next && next == U'{') {
        std::size_t close = c_.chars.find(U'}', start + 2);
        if (close == Chars::npos) {
            return std::unexpected(syntax_at(c_, start, "unterminated plerographic name reference"));
        }
        Chars name_chars = c_.chars.substr(start + 2, close - start - 2);
        std::string name = text_of(name_chars);
        SimLookup found = find_sim_by_name(d_, name);
        if (found.outcome == SimLookup::Outcome::Absent) {
            return std::unexpected(kind_at(c_, start, VemraErrorKind::text(VemraErrorCode::UndefinedSim, "{" + name + "}")));
        }
        if (found.outcome == SimLookup::Outcome::Ambiguous) {
            return std::unexpected(syntax_at(c_, start, "sim name `" + name +
                                                            "` is duplicated in this dialektos and not "
                                                            "plerographically addressable"));
        }
        Chars closing = U"{" + name_chars + U"}";
        closing += sigil_;
        return with_sim(*found.sim, start, close + 1 - start, std::move(closing));
    }
    std::string run = symbol_run_from_chars(c_.chars, start + 1);
    const Sim* sim = find_sim_by_symbol(d_, run);
    if (sim == nullptr) {
        return std::unexpected(
            kind_at(c_, start, VemraErrorKind::text(VemraErrorCode::UndefinedSim, sigil_text(1) + run)));
    }
    Chars closing = code_points(episim_symbol(sim->symbol, sim->bracket_matching != 0));
    closing += sigil_;
    return with_sim(*sim, start, 1 + code_point_count(sim->symbol), std::move(closing));
}

std::expected<void, VemraError> EndoParser::with_sim(const Sim& sim, std::uint64_t start, std::size_t written,
                                                     Chars closing) {
    flush();
    c_.position = start + written;
    if (std::holds_alternative<SimForm::Endo>(sim.form.form)) {
        auto content = parse_endo_nested(c_, d_, closing);
        if (!content) return std::unexpected(std::move(content.error()));
        if (!begins_with(c_, c_.position, closing)) {
            return std::unexpected(
                kind_here(c_, VemraErrorKind::text(VemraErrorCode::UnmatchedSim, sigil_text(1) + sim.symbol)));
        }
        c_.position += closing.size();
        auto suffix = parse_episim_suffix(c_);
        if (!suffix) return std::unexpected(std::move(suffix.error()));
        out_.push_back(EndoNode{endo::SimSpan{sim.symbol, std::move(*content), std::move(suffix->genoses),
                                              std::move(suffix->onym), sim.bracket_matching}});
        return {};
    }
    if (std::holds_alternative<ParaShape>(sim.form.form)) {
        if (char_at(c_, c_.position) != U'(' || c_.position >= c_.chars.size()) {
            return std::unexpected(kind_here(c_, VemraErrorKind::bare(VemraErrorCode::EndoMimicsPara)));
        }
        c_.position += 1;
        auto target = take_until_terminator(c_, U")");
        if (!target) return std::unexpected(syntax_here(c_, "unterminated deixis reference"));
        std::string text = text_of(*target);
        if (!is_name_token(text)) {
            return std::unexpected(kind_here(c_, VemraErrorKind::text(VemraErrorCode::InvalidOnym, text)));
        }
        auto suffix = parse_episim_suffix(c_);
        if (!suffix) return std::unexpected(std::move(suffix.error()));
        out_.push_back(EndoNode{endo::Deixis{sim.symbol, std::move(text), std::move(suffix->genoses),
                                             std::move(suffix->onym)}});
        return {};
    }
    if (char_at(c_, c_.position) != U'(' || c_.position >= c_.chars.size()) {
        return std::unexpected(syntax_here(c_, "monosim `" + sigil_text(1) + sim.symbol + "` requires `(param)`"));
    }
    c_.position += 1;
    auto parameter = monosim_parameter();
    if (!parameter) return std::unexpected(std::move(parameter.error()));
    auto suffix = parse_episim_suffix(c_);
    if (!suffix) return std::unexpected(std::move(suffix.error()));
    out_.push_back(EndoNode{endo::Monosim{sim.symbol, std::move(*parameter), std::move(suffix->genoses),
                                          std::move(suffix->onym)}});
    return {};
}

std::expected<std::string, VemraError> EndoParser::monosim_parameter() {
    Chars parameter;
    std::uint64_t depth = 0;
    bool white = false;
    while (c_.position < c_.chars.size()) {
        char32_t ch = c_.chars[c_.position];
        if (ch == escape_ && char_at(c_, c_.position + 1) == U' ' && c_.position + 1 < c_.chars.size()) {
            parameter += U' ';
            c_.position += 2;
            continue;
        }
        c_.position += 1;
        if (ch == U')' && depth == 0) {
            std::string text = text_of(parameter);
            if (white) return std::unexpected(kind_here(c_, VemraErrorKind::text(VemraErrorCode::MonosimWhitespace, text)));
            return text;
        }
        if (ch == U'(') ++depth;
        if (ch == U')') --depth;
        if (is_white_space(ch)) white = true;
        parameter += ch;
    }
    return std::unexpected(syntax_here(c_, "unterminated monosim parameter"));
}

// After "(": the ":ref:" form of an axioma reference.
std::expected<std::string, VemraError> EndoParser::axioma_reference() {
    auto text = take_until_terminator(c_, U")");
    if (!text) return std::unexpected(syntax_here(c_, "unterminated axioma reference"));
    std::optional<std::string> onym = colon_delimited(text_of(*text));
    if (!onym) {
        return std::unexpected(
            syntax_here(c_, "expected `(:ref:)` axioma reference, found `(" + text_of(*text) + ")`"));
    }
    return std::move(*onym);
}

std::expected<void, VemraError> EndoParser::double_run(std::uint64_t start) {
    bool has_next = start + 2 < c_.chars.size();
    char32_t next = char_at(c_, start + 2);
    if (has_next && next == U'/') {
        // A line comment: the text before it and the text after it join.
        std::size_t lf = c_.chars.find(U'\n', start);
        if (lf == Chars::npos) {
            c_.position = c_.chars.size();
            return {};
        }
        c_.position = lf;
        while (c_.position < c_.chars.size() && is_white_space(c_.chars[c_.position])) ++c_.position;
        return {};
    }
    flush();
    Chars pair = sigils(2);
    if (has_next && next == U'"') {
        c_.position = start + 3;
        auto text = take_until_terminator(c_, U"\"" + pair);
        if (!text) {
            return std::unexpected(kind_here(c_, VemraErrorKind::text(VemraErrorCode::UnmatchedSim, sigil_text(2) + "\"")));
        }
        auto suffix = parse_episim_suffix(c_);
        if (!suffix) return std::unexpected(std::move(suffix.error()));
        out_.push_back(EndoNode{endo::Verbatim{text_of(*text), std::move(suffix->genoses), std::move(suffix->onym)}});
        return {};
    }
    if (has_next && (next == U'(' || next == U'+')) {
        std::uint8_t enlexis = next == U'+' ? 1 : 0;
        c_.position = start + 3;
        if (enlexis == 1) {
            if (char_at(c_, c_.position) != U'(' || c_.position >= c_.chars.size()) {
                return std::unexpected(syntax_here(c_, "malformed axioma-enlexis reference"));
            }
            c_.position += 1;
        }
        auto onym = axioma_reference();
        if (!onym) return std::unexpected(std::move(onym.error()));
        out_.push_back(EndoNode{endo::AxiomaRef{std::move(*onym), enlexis}});
        return {};
    }
    if (has_next && (next == U'.' || next == U':')) {
        Chars closing = Chars(1, next) + pair;
        c_.position = start + 3;
        auto content = parse_endo_nested(c_, d_, closing);
        if (!content) return std::unexpected(std::move(content.error()));
        if (!begins_with(c_, c_.position, closing)) {
            return std::unexpected(kind_here(
                c_, VemraErrorKind::text(VemraErrorCode::UnmatchedSim, sigil_text(2) + text_of(Chars(1, next)))));
        }
        c_.position += closing.size();
        if (next == U'.') {
            auto suffix = parse_episim_suffix(c_);
            if (!suffix) return std::unexpected(std::move(suffix.error()));
            out_.push_back(EndoNode{endo::Diaphane{std::move(*content), std::move(suffix->genoses), std::move(suffix->onym)}});
            return {};
        }
        if (char_at(c_, c_.position) != U'(' || c_.position >= c_.chars.size()) {
            return std::unexpected(syntax_here(c_, "endo-axioma requires `(onym)` after its episim"));
        }
        c_.position += 1;
        auto onym = take_until_terminator(c_, U")");
        if (!onym) return std::unexpected(syntax_here(c_, "unterminated axioma onym"));
        std::string text = text_of(*onym);
        if (!is_name_token(text)) {
            return std::unexpected(kind_here(c_, VemraErrorKind::text(VemraErrorCode::InvalidOnym, text)));
        }
        out_.push_back(EndoNode{endo::Axioma{std::move(text), std::move(*content)}});
        return {};
    }
    std::string written = sigil_text(2);
    if (has_next) written += text_of(Chars(1, next));
    return std::unexpected(kind_at(c_, start, VemraErrorKind::text(VemraErrorCode::UndefinedSim, written)));
}

std::expected<void, VemraError> EndoParser::triple_run(std::uint64_t start) {
    bool has_next = start + 3 < c_.chars.size();
    char32_t next = char_at(c_, start + 3);
    if (has_next && (next == U'(' || next == U'+')) {
        return std::unexpected(kind_at(c_, start, VemraErrorKind::bare(VemraErrorCode::AnaphorInEndoContext)));
    }
    if (has_next && next == U'/') {
        c_.position = start + 4;
        if (!take_until_terminator(c_, U"/" + sigils(3))) {
            return std::unexpected(kind_here(c_, VemraErrorKind::text(VemraErrorCode::UnmatchedSim, sigil_text(3) + "/")));
        }
        return {};
    }
    return std::unexpected(syntax_at(c_, start, "trigraph block form in endo-context"));
}

}  // namespace

std::string nesting_message() { return "nesting deeper than " + std::to_string(kNestingLimit) + " levels"; }

EndoResult parse_endo(EndoCursor& cursor, const Dialektos& dialektos, std::u32string_view terminator) {
    EndoParser parser(cursor, dialektos);
    return parser.run(terminator);
}

EndoResult parse_endo_nested(EndoCursor& cursor, const Dialektos& dialektos, std::u32string_view terminator) {
    if (cursor.depth + 1 > kNestingLimit) {
        return std::unexpected(syntax_here(cursor, nesting_message()));
    }
    cursor.depth += 1;
    EndoResult result = parse_endo(cursor, dialektos, terminator);
    cursor.depth -= 1;
    return result;
}

std::expected<EpisimSuffix, VemraError> parse_episim_suffix(EndoCursor& c) {
    EpisimSuffix suffix;
    if (c.position < c.chars.size() && c.chars[c.position] == U'(') {
        c.position += 1;
        auto onym = take_until_terminator(c, U")");
        if (!onym) return std::unexpected(syntax_here(c, "unterminated onym suffix"));
        std::string text = text_of(*onym);
        if (!is_name_token(text)) {
            return std::unexpected(kind_here(c, VemraErrorKind::text(VemraErrorCode::InvalidOnym, text)));
        }
        suffix.onym = std::move(text);
    }
    while (c.position + 1 < c.chars.size() && c.chars[c.position] == U'.' && is_alphabetic(c.chars[c.position + 1])) {
        c.position += 1;
        std::uint64_t begin = c.position;
        while (c.position < c.chars.size() && (c.chars[c.position] == U'-' || is_alnum_char(c.chars[c.position]))) {
            ++c.position;
        }
        std::string genos = text_of(std::u32string_view(c.chars).substr(begin, c.position - begin));
        if (!is_kebab_name(genos)) {
            return std::unexpected(kind_here(c, VemraErrorKind::text(VemraErrorCode::InvalidGenos, genos)));
        }
        suffix.genoses.push_back(std::move(genos));
    }
    if (c.position < c.chars.size() && c.chars[c.position] == U'|') c.position += 1;
    return suffix;
}

std::optional<std::u32string> take_until_terminator(EndoCursor& c, std::u32string_view terminator) {
    std::size_t found = std::u32string_view(c.chars).find(terminator, c.position);
    if (found == std::u32string_view::npos || terminator.empty()) {
        c.position = c.chars.size();
        return std::nullopt;
    }
    std::u32string text = c.chars.substr(c.position, found - c.position);
    c.position = found + terminator.size();
    return text;
}

Location cursor_location(const EndoCursor& cursor) { return cursor_location_at(cursor, cursor.position); }

Location cursor_location_at(const EndoCursor& cursor, std::uint64_t position) {
    std::uint64_t end = std::min<std::uint64_t>(position, cursor.chars.size());
    std::uint64_t lines = 0;
    std::uint64_t line_start = 0;
    for (std::uint64_t i = 0; i < end; ++i) {
        if (cursor.chars[i] == U'\n') {
            ++lines;
            line_start = i + 1;
        }
    }
    std::uint64_t offset = lines < cursor.column_offsets.size() ? cursor.column_offsets[lines] : 0;
    return Location{cursor.source_name, cursor.first_line + 1 + lines, offset + 1 + (end - line_start)};
}

}  // namespace tolvo::vemra
