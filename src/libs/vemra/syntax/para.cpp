#include "libs/vemra/syntax/para.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "core/text/white_space.h"
#include "libs/vemra/dialektos/resolve.h"
#include "libs/vemra/syntax/endo.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/names.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

using Blocks = std::expected<std::vector<ParaNode>, VemraError>;

// A line that opens a para-sim block: the sim, the bytes its sigil and
// symbol (or plerographic name) take, and the name when written so.
struct SimOpener {
    const Sim* sim = nullptr;
    std::size_t written = 0;
    std::optional<std::string> plerographic;
};

// What follows a closer on its line: the suffix and the rest.
struct ClosingRest {
    EpisimSuffix suffix;
    std::string rest;
    std::uint64_t column = 0;  // columns before the rest on its line
};

enum class CommentShape : std::uint8_t { Line, Block, Paragraph, Unmatched };

// The bytes of white space at the start of the text.
std::size_t leading_white_bytes(std::string_view text) { return text.size() - trim_leading_white_space(text).size(); }

std::size_t cut_columns(std::string_view line) { return code_point_count(line.substr(0, leading_white_bytes(line))); }

class BlockParser {
public:
    BlockParser(BlockState& state, const Dialektos& dialektos)
        : s_(state), d_(dialektos), sigil_(state.backslash ? '\\' : '@'), escape_(state.backslash ? U'@' : U'\\'),
          run3_(3, sigil_) {}

    Blocks parse(std::string_view terminator);

private:
    std::string_view trimmed(std::size_t i) const { return trim_leading_white_space(s_.lines[i]); }
    std::size_t run_length(std::string_view text) const {
        std::size_t n = 0;
        while (n < text.size() && text[n] == sigil_) ++n;
        return n;
    }
    VemraError at_line(VemraErrorKind kind, std::size_t i) const {
        return vemra_error_at(std::move(kind), s_.source_name, i + 1);
    }
    VemraError syntax(std::string message, std::size_t i) const {
        return at_line(VemraErrorKind::text(VemraErrorCode::Syntax, std::move(message)), i);
    }
    VemraError unmatched(std::string text, std::size_t i) const {
        return at_line(VemraErrorKind::text(VemraErrorCode::UnmatchedSim, std::move(text)), i);
    }

    std::expected<std::vector<EndoNode>, VemraError> inline_run(std::string_view text, std::size_t first_line,
                                                                std::vector<std::uint64_t> offsets) const;
    std::expected<std::optional<SimOpener>, VemraError> sim_opener(std::size_t i, bool strict) const;
    std::expected<bool, VemraError> begins_block(std::size_t i, std::string_view terminator) const;
    CommentShape comment_shape(std::size_t i, std::size_t& last) const;
    std::optional<std::size_t> next_line_with_closer(std::size_t from) const;
    std::expected<std::string, VemraError> checked_parameter(std::string_view written, std::size_t i) const;
    std::expected<ClosingRest, VemraError> closing_rest(std::size_t i, std::string_view closer) const;
    std::expected<EpisimSuffix, VemraError> closing_suffix_only(std::size_t i, std::string_view closer) const;
    Blocks nested(const Dialektos& dialektos, const std::string& terminator, std::size_t opener);

    std::expected<ParaNode, VemraError> paragraph(std::size_t i, std::string_view terminator);
    std::expected<ParaNode, VemraError> sim_block(std::size_t i, const SimOpener& opener);
    std::expected<std::vector<Strophe>, VemraError> verse(std::string_view closer);
    std::expected<std::vector<EndoNode>, VemraError> hypograph(std::size_t i, const ClosingRest& rest) const;
    std::expected<ParaNode, VemraError> trigraph(std::size_t i);
    std::expected<ParaNode, VemraError> stichoi_bare(std::size_t i);

    BlockState& s_;
    const Dialektos& d_;
    char sigil_;
    char32_t escape_;
    std::string run3_;
};

std::expected<std::vector<EndoNode>, VemraError> BlockParser::inline_run(std::string_view text,
                                                                         std::size_t first_line,
                                                                         std::vector<std::uint64_t> offsets) const {
    EndoCursor cursor;
    cursor.chars = code_points(text);
    cursor.source_name = s_.source_name;
    cursor.column_offsets = std::move(offsets);
    cursor.first_line = first_line;
    cursor.depth = s_.depth;
    cursor.backslash_sigil = s_.backslash;
    auto nodes = parse_endo_nested(cursor, d_, {});
    if (!nodes) return nodes;
    if (cursor.position < cursor.chars.size()) {
        return std::unexpected(VemraError{VemraErrorKind::text(VemraErrorCode::Syntax, "unexpected trailing content"),
                                          cursor_location(cursor), {}});
    }
    return nodes;
}

std::expected<std::optional<SimOpener>, VemraError> BlockParser::sim_opener(std::size_t i, bool strict) const {
    std::string_view line = trimmed(i);
    std::string_view after = line.substr(1);
    if (after.starts_with('(')) return std::nullopt;
    SimOpener opener;
    if (after.starts_with('{')) {
        std::size_t close = after.find('}');
        if (close == std::string_view::npos) return std::unexpected(syntax("unterminated plerographic name reference", i));
        std::string name(after.substr(1, close - 1));
        SimLookup found = find_sim_by_name(d_, name);
        if (found.outcome == SimLookup::Outcome::Absent) {
            return std::unexpected(at_line(VemraErrorKind::text(VemraErrorCode::UndefinedSim, "{" + name + "}"), i));
        }
        if (found.outcome == SimLookup::Outcome::Ambiguous) {
            return std::unexpected(syntax(
                "sim name `" + name + "` is duplicated in this dialektos and not plerographically addressable", i));
        }
        opener = SimOpener{found.sim, close + 2, name};
    } else {
        std::string run = take_symbol_run(after);
        const Sim* sim = find_sim_by_symbol(d_, run);
        if (sim == nullptr) {
            if (!strict) return std::nullopt;
            return std::unexpected(
                at_line(VemraErrorKind::text(VemraErrorCode::UndefinedSim, std::string(1, sigil_) + run), i));
        }
        opener = SimOpener{sim, 1 + sim->symbol.size(), std::nullopt};
    }
    const auto* shape = std::get_if<ParaShape>(&opener.sim->form.form);
    if (shape == nullptr) return std::nullopt;
    // A parenthesised text that is no taxis makes the line a deixis.
    if (paren_group_not_taxis(shape->taxis, line.substr(opener.written))) return std::nullopt;
    return opener;
}

std::optional<std::size_t> BlockParser::next_line_with_closer(std::size_t from) const {
    std::vector<std::size_t>& next = s_.next_closer;
    if (next.empty()) {
        std::string closer = "/" + run3_;
        next.assign(s_.lines.size() + 1, s_.lines.size());
        for (std::size_t j = s_.lines.size(); j-- > 0;) {
            next[j] = s_.lines[j].find(closer) != std::string::npos ? j : next[j + 1];
        }
    }
    if (from >= s_.lines.size() || next[from] == s_.lines.size()) return std::nullopt;
    return next[from];
}

// A comment opener (three sigils and "/"): a comment on its own line, a comment block
// through line `last`, a paragraph, or an opener never closed.
CommentShape BlockParser::comment_shape(std::size_t i, std::size_t& last) const {
    std::string closer = "/" + run3_;
    std::string_view rest = trimmed(i).substr(4);
    if (trim_white_space(rest).ends_with(closer)) return CommentShape::Line;
    if (rest.find(closer) != std::string_view::npos) return CommentShape::Paragraph;
    std::optional<std::size_t> j = next_line_with_closer(i + 1);
    if (!j) return CommentShape::Unmatched;
    last = *j;
    return trim_white_space(s_.lines[*j]) == closer ? CommentShape::Block : CommentShape::Paragraph;
}

std::expected<bool, VemraError> BlockParser::begins_block(std::size_t i, std::string_view terminator) const {
    std::string_view line = trimmed(i);
    if (line.empty() || (!terminator.empty() && line.starts_with(terminator))) return true;
    std::size_t n = run_length(line);
    if (n == 4) return true;
    if (n == 1) {
        auto opener = sim_opener(i, false);
        if (!opener) return std::unexpected(std::move(opener.error()));
        return opener->has_value();
    }
    if (n != 3 || line.size() == 3) return false;
    char next = line[3];
    if (std::string_view("\"!(+.:=").find(next) != std::string_view::npos) return true;
    if (next != '/') return false;
    std::string closer = "/" + run3_;
    std::string_view rest = line.substr(4);
    if (rest.find(closer) != std::string_view::npos) return trim_white_space(rest).ends_with(closer);
    std::optional<std::size_t> j = next_line_with_closer(i + 1);
    return !j || trim_white_space(s_.lines[*j]).ends_with(closer);
}

std::expected<std::string, VemraError> BlockParser::checked_parameter(std::string_view written, std::size_t i) const {
    std::optional<std::string> parameter = unescape_monosim_param(written, escape_);
    if (!parameter) {
        return std::unexpected(at_line(VemraErrorKind::text(VemraErrorCode::MonosimWhitespace, std::string(written)), i));
    }
    std::int64_t depth = 0;
    for (char c : written) {
        if (c == '(') ++depth;
        if (c == ')' && --depth < 0) break;
    }
    if (depth != 0) return std::unexpected(syntax("unbalanced parentheses in monosim parameter", i));
    return std::move(*parameter);
}

std::expected<ClosingRest, VemraError> BlockParser::closing_rest(std::size_t i, std::string_view closer) const {
    std::string_view line = trimmed(i);
    std::string_view after = line.substr(closer.size());
    EndoCursor cursor;
    cursor.chars = code_points(after);
    cursor.source_name = s_.source_name;
    std::uint64_t column = cut_columns(s_.lines[i]) + code_point_count(closer);
    cursor.column_offsets = {column};
    cursor.first_line = i;
    cursor.backslash_sigil = s_.backslash;
    auto suffix = parse_episim_suffix(cursor);
    if (!suffix) return std::unexpected(std::move(suffix.error()));
    ClosingRest rest;
    rest.suffix = std::move(*suffix);
    rest.rest = utf8_text(std::u32string_view(cursor.chars).substr(cursor.position));
    rest.column = column + cursor.position;
    return rest;
}

std::expected<EpisimSuffix, VemraError> BlockParser::closing_suffix_only(std::size_t i, std::string_view closer) const {
    auto rest = closing_rest(i, closer);
    if (!rest) return std::unexpected(std::move(rest.error()));
    if (!trim_white_space(rest->rest).empty()) {
        return std::unexpected(syntax("unexpected content after `" + std::string(closer) + "`: `" +
                                          std::string(trim_white_space(rest->rest)) + "`",
                                      i));
    }
    return std::move(rest->suffix);
}

// The blocks after the opener line up to `terminator`, which must follow.
Blocks BlockParser::nested(const Dialektos& dialektos, const std::string& terminator, std::size_t opener) {
    s_.line = opener + 1;
    auto blocks = parse_blocks(s_, dialektos, terminator);
    if (!blocks) return blocks;
    if (s_.line >= s_.lines.size()) {
        return std::unexpected(unmatched("block closed by `" + terminator + "` (opened near here)", opener));
    }
    return blocks;
}

std::expected<ParaNode, VemraError> BlockParser::paragraph(std::size_t i, std::string_view terminator) {
    std::string text(trimmed(i));
    std::vector<std::uint64_t> offsets{cut_columns(s_.lines[i])};
    std::size_t j = i + 1;
    for (; j < s_.lines.size(); ++j) {
        auto ends = begins_block(j, terminator);
        if (!ends) return std::unexpected(std::move(ends.error()));
        if (*ends) break;
        text += '\n';
        text += trimmed(j);
        offsets.push_back(cut_columns(s_.lines[j]));
    }
    s_.line = j;
    auto content = inline_run(text, i, std::move(offsets));
    if (!content) return std::unexpected(std::move(content.error()));
    return ParaNode{para::Paragraph{std::move(*content)}};
}

std::expected<std::vector<EndoNode>, VemraError> BlockParser::hypograph(std::size_t i, const ClosingRest& rest) const {
    std::string_view text = trim_white_space(rest.rest);
    if (text.empty()) return std::vector<EndoNode>{};
    std::uint64_t column = rest.column + code_point_count(rest.rest.substr(0, leading_white_bytes(rest.rest)));
    return inline_run(text, i, {column});
}

std::expected<std::vector<Strophe>, VemraError> BlockParser::verse(std::string_view closer) {
    std::vector<Strophe> strophes;
    Strophe current;
    for (; s_.line < s_.lines.size(); ++s_.line) {
        std::string_view line = trimmed(s_.line);
        if (line.starts_with(closer)) break;
        if (line.empty()) {
            if (!current.empty()) strophes.push_back(std::move(current));
            current.clear();
            continue;
        }
        auto stichos = inline_run(trim_trailing_white_space(s_.lines[s_.line]), s_.line, {});
        if (!stichos) return std::unexpected(std::move(stichos.error()));
        if (!stichos->empty()) {
            if (auto* t = stichos->back().node.get_if<endo::Text>()) {
                t->text = std::string(trim_trailing_white_space(t->text));
                if (t->text.empty()) stichos->pop_back();
            }
        }
        if (!stichos->empty()) current.push_back(std::move(*stichos));
    }
    if (!current.empty()) strophes.push_back(std::move(current));
    return strophes;
}

std::string rule_message(const Sim& sim, bool needed, std::string_view what) {
    return "sim `" + sim.name + (needed ? "` requires a " : "` does not support a ") + std::string(what);
}

std::expected<ParaNode, VemraError> BlockParser::sim_block(std::size_t i, const SimOpener& opener) {
    const Sim& sim = *opener.sim;
    const ParaShape& shape = std::get<ParaShape>(sim.form.form);
    auto violation = [&](bool needed, std::string_view what, std::size_t line) {
        return at_line(VemraErrorKind::text(VemraErrorCode::ComponentViolation, rule_message(sim, needed, what)), line);
    };
    std::string_view line = trimmed(i);
    std::string_view after = line.substr(opener.written);
    TaxisSlot taxis = TaxisSlot::absent();
    if (after.starts_with('(') && after.find(')') != std::string_view::npos) {
        std::size_t close = after.find(')');
        std::string_view digits = after.substr(1, close - 1);
        if (digits.empty()) {
            taxis = TaxisSlot::empty();
        } else {
            std::uint64_t n = 0;
            bool valid = true;
            for (char c : digits) {
                // Taxes are signed numbers to the query engine: one above
                // the signed range could not be shown as written.
                constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
                if (c < '0' || c > '9' || n > (kMax - static_cast<std::uint64_t>(c - '0')) / 10) {
                    valid = false;
                    break;
                }
                n = n * 10 + static_cast<std::uint64_t>(c - '0');
            }
            if (!valid) return std::unexpected(syntax("invalid taxis `" + std::string(digits) + "`", i));
            taxis = TaxisSlot::written(n);
        }
        after = after.substr(close + 1);
    }
    if (shape.taxis == SlotRule::Required && taxis.state == TaxisSlot::State::Absent) {
        return std::unexpected(violation(true, "taxis", i));
    }
    if (shape.taxis == SlotRule::Omitted && taxis.state == TaxisSlot::State::Written) {
        return std::unexpected(violation(false, "taxis", i));
    }
    std::string_view lemma_text = trim_white_space(after);
    if (shape.lemma == SlotRule::Required && lemma_text.empty()) return std::unexpected(violation(true, "lemma", i));
    if (shape.lemma == SlotRule::Omitted && !lemma_text.empty()) return std::unexpected(violation(false, "lemma", i));
    std::vector<EndoNode> lemma;
    if (!lemma_text.empty()) {
        std::size_t start = line.size() - after.size() + leading_white_bytes(after);
        auto parsed = inline_run(lemma_text, i, {cut_columns(s_.lines[i]) + code_point_count(line.substr(0, start))});
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        lemma = std::move(*parsed);
    }
    std::string closer = opener.plerographic ? "{" + *opener.plerographic + "}"
                                             : episim_symbol(sim.symbol, sim.bracket_matching != 0);
    closer += sigil_;
    std::vector<ParaNode> grammata;
    std::vector<Strophe> strophes;
    s_.line = i + 1;
    if (shape.stichos != 0) {
        auto read = verse(closer);
        if (!read) return std::unexpected(std::move(read.error()));
        strophes = std::move(*read);
    } else {
        auto blocks = parse_blocks(s_, d_, closer);
        if (!blocks) return std::unexpected(std::move(blocks.error()));
        grammata = std::move(*blocks);
    }
    if (s_.line >= s_.lines.size()) return std::unexpected(unmatched(std::string(1, sigil_) + sim.symbol, i));
    std::size_t closing = s_.line;
    auto rest = closing_rest(closing, closer);
    if (!rest) return std::unexpected(std::move(rest.error()));
    bool has_hypograph = !trim_white_space(rest->rest).empty();
    if (shape.hypograph == SlotRule::Omitted && has_hypograph) return std::unexpected(violation(false, "hypograph", closing));
    if (shape.hypograph == SlotRule::Required && !has_hypograph) return std::unexpected(violation(true, "hypograph", closing));
    auto hypo = hypograph(closing, *rest);
    if (!hypo) return std::unexpected(std::move(hypo.error()));
    s_.line = closing + 1;
    if (shape.stichos != 0) {
        return ParaNode{para::StichoiBlock{sim.bracket_matching, sim.symbol, std::move(lemma), std::move(strophes),
                                           std::move(*hypo), std::move(rest->suffix.genoses),
                                           std::move(rest->suffix.onym), taxis}};
    }
    para::SimBlock block;
    block.bracket_matching = sim.bracket_matching;
    block.sim = sim.symbol;
    block.grammata = std::move(grammata);
    block.set_rare_fields(para::SimBlockRare{std::move(lemma), std::move(*hypo), std::move(rest->suffix.genoses),
                                             std::move(rest->suffix.onym), taxis});
    return ParaNode{std::move(block)};
}

std::expected<ParaNode, VemraError> BlockParser::stichoi_bare(std::size_t i) {
    std::string_view line = trimmed(i);
    std::string_view after = line.substr(4);
    std::string_view lemma_text = trim_white_space(after);
    std::vector<EndoNode> lemma;
    if (!lemma_text.empty()) {
        std::size_t start = 4 + leading_white_bytes(after);
        auto parsed = inline_run(lemma_text, i, {cut_columns(s_.lines[i]) + code_point_count(line.substr(0, start))});
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        lemma = std::move(*parsed);
    }
    std::string closer = "=" + run3_;
    s_.line = i + 1;
    auto strophes = verse(closer);
    if (!strophes) return std::unexpected(std::move(strophes.error()));
    if (s_.line >= s_.lines.size()) return std::unexpected(unmatched(run3_ + "=", i));
    std::size_t closing = s_.line;
    auto rest = closing_rest(closing, closer);
    if (!rest) return std::unexpected(std::move(rest.error()));
    auto hypo = hypograph(closing, *rest);
    if (!hypo) return std::unexpected(std::move(hypo.error()));
    s_.line = closing + 1;
    return ParaNode{para::StichoiBlock{1, std::nullopt, std::move(lemma), std::move(*strophes), std::move(*hypo),
                                       std::move(rest->suffix.genoses), std::move(rest->suffix.onym),
                                       TaxisSlot::absent()}};
}

// The three-sigil block forms but the comment.
std::expected<ParaNode, VemraError> BlockParser::trigraph(std::size_t i) {
    std::string_view line = trimmed(i);
    char next = line.size() > 3 ? line[3] : '\0';
    std::string_view rest = line.substr(3);
    if (next == '!' && line.size() > 4 && line[4] == '(') {
        if (!line.ends_with(')') || line.size() < 6) return std::unexpected(syntax("malformed monad-englossis header", i));
        auto name = checked_parameter(line.substr(5, line.size() - 6), i);
        if (!name) return std::unexpected(std::move(name.error()));
        auto island = resolve_dialektos(s_.base_dir, *name);
        if (!island) return std::unexpected(std::move(island.error()));
        std::string closer = "!" + run3_;
        auto blocks = nested(*island, closer, i);
        if (!blocks) return std::unexpected(std::move(blocks.error()));
        auto suffix = closing_suffix_only(s_.line, closer);
        if (!suffix) return std::unexpected(std::move(suffix.error()));
        s_.line += 1;
        return ParaNode{para::Englossis{std::move(*name), std::move(*blocks), std::move(suffix->genoses),
                                        std::move(suffix->onym)}};
    }
    if (next == '!') return std::unexpected(syntax("dialektos declaration is only valid on the first content line", i));
    if (next == '"') {
        if (!trim_white_space(line.substr(4)).empty()) return std::unexpected(syntax("content after monad-enlexis opener", i));
        std::string closer = "\"" + run3_;
        std::size_t j = i + 1;
        while (j < s_.lines.size() && !trimmed(j).starts_with(closer)) ++j;
        if (j >= s_.lines.size()) return std::unexpected(unmatched(run3_ + "\"", i));
        std::string text;
        for (std::size_t k = i + 1; k < j; ++k) {
            if (k > i + 1) text += '\n';
            text += s_.lines[k];
        }
        auto suffix = closing_suffix_only(j, closer);
        if (!suffix) return std::unexpected(std::move(suffix.error()));
        s_.line = j + 1;
        return ParaNode{para::Verbatim{std::move(text), std::move(suffix->genoses), std::move(suffix->onym)}};
    }
    if (next == '(' || next == '+') {
        std::string_view group = next == '+' ? rest.substr(1) : rest;
        if (!group.starts_with('(') || !group.ends_with(')') || group.size() < 2) {
            return std::unexpected(syntax(next == '+' ? "malformed anaphor-enlexis monosim" : "malformed trigraph monosim", i));
        }
        auto parameter = checked_parameter(group.substr(1, group.size() - 2), i);
        if (!parameter) return std::unexpected(std::move(parameter.error()));
        s_.line = i + 1;
        std::uint8_t enlexis = next == '+' ? 1 : 0;
        if (std::optional<std::string> onym = colon_delimited(*parameter)) {
            return ParaNode{para::AxiomaRef{enlexis, std::move(*onym)}};
        }
        if (enlexis == 1) return ParaNode{para::AnaphorEnlexis{std::move(*parameter)}};
        return ParaNode{para::Anaphor{std::move(*parameter)}};
    }
    if (next == '.' || next == ':') {
        std::string closer = std::string(1, next) + run3_;
        auto blocks = nested(d_, closer, i);
        if (!blocks) return std::unexpected(std::move(blocks.error()));
        std::size_t closing = s_.line;
        s_.line = closing + 1;
        if (next == '.') {
            auto suffix = closing_suffix_only(closing, closer);
            if (!suffix) return std::unexpected(std::move(suffix.error()));
            return ParaNode{para::Diaphane{std::move(*blocks), std::move(suffix->genoses), std::move(suffix->onym)}};
        }
        std::string_view after = trimmed(closing).substr(closer.size());
        if (!after.starts_with('(') || !after.ends_with(')') || after.size() < 2) {
            return std::unexpected(syntax("para-axioma requires `(onym)` on its episim", closing));
        }
        std::string onym(after.substr(1, after.size() - 2));
        if (!is_name_token(onym)) return std::unexpected(at_line(VemraErrorKind::text(VemraErrorCode::InvalidOnym, onym), closing));
        return ParaNode{para::Axioma{std::move(onym), std::move(*blocks)}};
    }
    if (next == '=') return stichoi_bare(i);
    std::string written = run3_;
    if (line.size() > 3) written += utf8_text(std::u32string(1, code_points(line.substr(3)).front()));
    return std::unexpected(at_line(VemraErrorKind::text(VemraErrorCode::UndefinedSim, written), i));
}

Blocks BlockParser::parse(std::string_view terminator) {
    std::vector<ParaNode> out;
    while (s_.line < s_.lines.size()) {
        std::size_t i = s_.line;
        std::string_view line = trimmed(i);
        if (line.empty()) {
            s_.line += 1;
            continue;
        }
        if (!terminator.empty() && line.starts_with(terminator)) break;
        std::size_t n = run_length(line);
        std::expected<std::optional<ParaNode>, VemraError> node = std::nullopt;
        bool as_paragraph = n == 0 || n == 2;
        if (n >= 5) return std::unexpected(at_line(VemraErrorKind::sigil_run_too_long(n), i));
        if (n == 1) {
            auto opener = sim_opener(i, true);
            if (!opener) return std::unexpected(std::move(opener.error()));
            if (*opener) {
                node = sim_block(i, **opener);
            } else {
                as_paragraph = true;
            }
        } else if (n == 3) {
            std::size_t last = i;
            CommentShape comment = line.size() > 3 && line[3] == '/' ? comment_shape(i, last) : CommentShape::Paragraph;
            if (line.size() <= 3 || line[3] != '/') {
                node = trigraph(i);
            } else if (comment == CommentShape::Unmatched) {
                return std::unexpected(unmatched(run3_ + "/", i));
            } else if (comment == CommentShape::Paragraph) {
                as_paragraph = true;
            } else {
                s_.line = (comment == CommentShape::Line ? i : last) + 1;
            }
        } else if (n == 4) {
            std::string_view rest = line.substr(4);
            if (!rest.starts_with('(') || !rest.ends_with(')') || rest.size() < 2) {
                return std::unexpected(syntax("malformed enmedia monosim", i));
            }
            auto parameter = checked_parameter(rest.substr(1, rest.size() - 2), i);
            if (!parameter) return std::unexpected(std::move(parameter.error()));
            s_.line = i + 1;
            node = ParaNode{para::Enmedia{std::move(*parameter)}};
        }
        if (as_paragraph) node = paragraph(i, terminator);
        if (!node) return std::unexpected(std::move(node.error()));
        if (*node) out.push_back(std::move(**node));
    }
    return out;
}

}  // namespace

std::expected<std::vector<ParaNode>, VemraError> parse_blocks(BlockState& state, const Dialektos& dialektos,
                                                              std::string_view terminator) {
    if (state.depth + 1 > kNestingLimit) {
        return std::unexpected(vemra_error_at(VemraErrorKind::text(VemraErrorCode::Syntax, nesting_message()),
                                              state.source_name, std::max<std::size_t>(state.line, 1)));
    }
    state.depth += 1;
    BlockParser parser(state, dialektos);
    auto blocks = parser.parse(terminator);
    state.depth -= 1;
    return blocks;
}

}  // namespace tolvo::vemra
