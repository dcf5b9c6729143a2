#include "libs/vemra/dialektos/definition.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "core/text/white_space.h"
#include "libs/vemra/dialektos/resolve.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/lines.h"
#include "libs/vemra/text/names.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

using ParseOutcome = std::expected<void, VemraError>;

// A parameter "(name)": ASCII letters, digits and hyphens, not "taxis".
std::optional<std::string> parameter_form(std::string_view text) {
    if (text.size() < 3 || text.front() != '(' || text.back() != ')') return std::nullopt;
    std::string_view name = text.substr(1, text.size() - 2);
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return std::nullopt;
    }
    if (name == "taxis") return std::nullopt;
    return std::string(name);
}

bool has_brace(std::string_view symbol) {
    return symbol.find('{') != std::string_view::npos || symbol.find('}') != std::string_view::npos;
}

class DefinitionParser {
public:
    DefinitionParser(std::string_view text, std::string_view file_name, std::string_view name,
                     const DialektosSource& source, std::vector<std::string>& chain)
        : raw_(split_document_lines(text)), file_(file_name), source_(source), chain_(chain) {
        result_.name = std::string(name);
        for (const std::string& line : raw_) lines_.push_back(trim_white_space(line));
    }

    std::expected<Dialektos, VemraError> run() {
        if (auto r = header(); !r) return std::unexpected(r.error());
        for (std::size_t i = header_ + 1; i < lines_.size(); ++i) {
            std::string_view line = lines_[i];
            ParseOutcome r;
            if (line.empty()) continue;
            if (line.starts_with(m("@@@/"))) {
                r = block_comment(i);
            } else if (line.starts_with(m("@@/"))) {
                continue;
            } else if (line.starts_with(m("@@::"))) {
                r = import_line(i);
            } else if (line.starts_with(m("@==% "))) {
                r = vocabulary(i);
            } else if (line.starts_with(m("@=== "))) {
                r = sim(i);
            } else {
                r = fail(i, "unexpected line: " + backticked(line));
            }
            if (!r) return std::unexpected(r.error());
        }
        if (auto r = closing_checks(); !r) return std::unexpected(r.error());
        return std::move(result_);
    }

private:
    // A marker written with "@", in the file's sigil.
    std::string m(std::string_view marker) const {
        std::string out(marker);
        if (sigil_ == '\\') {
            for (char& c : out) {
                if (c == '@') c = '\\';
            }
        }
        return out;
    }

    std::unexpected<VemraError> error_at(std::size_t index, VemraErrorKind kind) const {
        return std::unexpected(vemra_error_at(std::move(kind), std::string(file_), index + 1));
    }
    std::unexpected<VemraError> fail(std::size_t index, std::string message) const {
        return error_at(index, VemraErrorKind::text(VemraErrorCode::InvalidLektos, std::move(message)));
    }
    std::size_t last_index() const { return lines_.empty() ? 0 : lines_.size() - 1; }

    ParseOutcome header() {
        header_ = !raw_.empty() && raw_[0].starts_with("#!") ? 1 : 0;
        if (header_ >= lines_.size()) return error_at(header_, VemraErrorKind::bare(VemraErrorCode::MissingDeclaration));
        std::string_view line = lines_[header_];
        if (!line.starts_with("@@@!") && !line.starts_with("\\\\\\!")) {
            return error_at(header_, VemraErrorKind::bare(VemraErrorCode::MissingDeclaration));
        }
        sigil_ = line[0];
        std::string_view declared = line.substr(4);
        declared = declared.substr(0, declared.find('@'));
        if (declared != "vemra") {
            return fail(header_, "definition files must declare the `vemra` meta-dialektos, found " + backticked(declared));
        }
        return {};
    }

    ParseOutcome block_comment(std::size_t& i) {
        std::string close = m("/@@@");
        std::string_view rest = lines_[i].substr(4);
        if (rest.ends_with(close)) return {};
        for (std::size_t j = i + 1; j < lines_.size(); ++j) {
            if (lines_[j].ends_with(close)) {
                i = j;
                return {};
            }
        }
        return error_at(i, VemraErrorKind::text(VemraErrorCode::UnmatchedSim, m("@@@/")));
    }

    ParseOutcome vocabulary(std::size_t& i) {
        std::string name(trim_white_space(lines_[i].substr(5)));
        Vocabulary vocabulary;
        if (auto it = result_.vocabularies.find(name); it != result_.vocabularies.end()) vocabulary = it->second;
        std::string close = m("%==@");
        for (std::size_t j = i + 1; j < lines_.size(); ++j) {
            std::string_view line = lines_[j];
            if (line.empty()) continue;
            if (line == close) {
                if (auto r = check_aliases(j, name, vocabulary); !r) return r;
                result_.vocabularies[name] = std::move(vocabulary);
                i = j;
                return {};
            }
            std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) {
                return fail(j, "vocabulary " + backticked(name) + ": malformed line " + backticked(line));
            }
            std::string term(trim_white_space(line.substr(0, colon)));
            if (term.empty()) {
                return fail(j, "vocabulary " + backticked(name) + ": line " + backticked(line) + " names no canonical term");
            }
            auto& aliases = vocabulary[term];
            for (std::string_view word : white_space_words(line.substr(colon + 1))) aliases.emplace(word);
        }
        return fail(last_index(), "unterminated vocabulary " + backticked(name));
    }

    ParseOutcome check_aliases(std::size_t index, const std::string& name, const Vocabulary& vocabulary) const {
        std::map<std::string_view, std::string_view> owner;
        for (const auto& [term, aliases] : vocabulary) {
            for (const std::string& alias : aliases) {
                auto [it, fresh] = owner.emplace(alias, term);
                if (!fresh) {
                    return fail(index, "vocabulary " + backticked(name) + ": alias " + backticked(alias) +
                                           " is claimed by both " + backticked(it->second) + " and " + backticked(term));
                }
            }
        }
        return {};
    }

    // The symbol after the sigil of an ostensive line, as the characters run.
    std::size_t symbol_end(std::string_view body) const {
        std::size_t i = 0;
        while (i < body.size()) {
            std::string_view rest = body.substr(i);
            if (rest.starts_with("[(taxis)]") || rest.starts_with("(taxis)")) break;
            if (rest.starts_with('(') && parameter_form(trim_trailing_white_space(rest))) break;
            std::size_t next = i;
            if (!is_symbol_char(next_code_point(body, next))) break;
            i = next;
        }
        return i;
    }

    ParseOutcome sim(std::size_t& i) {
        std::size_t open = i;
        std::string name(trim_white_space(lines_[i].substr(m("@=== ").size())));
        std::string named = "sim " + backticked(name) + ": ";
        if (!is_dialektos_name(name)) {
            return fail(open, "sim name " + backticked(name) +
                                  ": letters, digits, and hyphens only, beginning and ending alphanumeric");
        }
        std::size_t ost = open + 1;
        while (ost < lines_.size() && lines_[ost].empty()) ++ost;
        if (ost >= lines_.size()) return fail(open + 1, named + "missing ostensive definition");
        std::string_view line = lines_[ost];
        if (!line.starts_with(sigil_)) return fail(ost, named + "ostensive definition must start with the sigil");
        std::string_view body = line.substr(1);
        std::size_t end = symbol_end(body);
        Sim sim;
        sim.name = name;
        sim.symbol = std::string(body.substr(0, end));
        if (sim.symbol.empty()) return fail(ost, named + "empty symbol");
        if (has_brace(sim.symbol)) return fail(ost, named + "`{` and `}` are reserved and cannot appear in a symbol");
        std::string mirrored = episim_symbol(sim.symbol, true) + sigil_;
        std::string plain = episim_symbol(sim.symbol, false) + sigil_;
        std::string_view rest = body.substr(end);
        std::string_view rest_trim = trim_trailing_white_space(rest);
        std::size_t body_start = ost + 1;
        if (auto parameter = parameter_form(rest_trim)) {
            sim.form.form = SimForm::Mono{*parameter};
            sim.bracket_matching = 1;
        } else if (auto bm = endo_closing(rest_trim, mirrored, plain)) {
            sim.form.form = SimForm::Endo{};
            sim.bracket_matching = *bm;
        } else {
            ParaShape shape;
            auto r = para_shape(ost, rest, mirrored, plain, named, shape, sim, body_start);
            if (!r) return r;
            sim.form.form = shape;
        }
        std::size_t close = 0;
        if (auto r = sim_body(body_start, named, sim, close); !r) return r;
        if (close == 0) {
            return error_at(open + 1, VemraErrorKind::text(VemraErrorCode::UnmatchedSim, m("@=== ") + name));
        }
        if (result_.sims.contains(sim.symbol)) {
            return error_at(open, VemraErrorKind::text(VemraErrorCode::SimConflict, sim.symbol));
        }
        std::string symbol = sim.symbol;
        result_.sims.emplace(std::move(symbol), std::move(sim));
        i = close;
        return {};
    }

    // 1 when the mirrored closing ends the text, 0 for the plain one; the
    // text before it must hold "grammata".
    static std::optional<std::uint8_t> endo_closing(std::string_view rest, const std::string& mirrored,
                                                    const std::string& plain) {
        for (const auto& [closing, bm] : {std::pair{&mirrored, std::uint8_t{1}}, std::pair{&plain, std::uint8_t{0}}}) {
            if (rest.ends_with(*closing) &&
                rest.substr(0, rest.size() - closing->size()).find("grammata") != std::string_view::npos) {
                return bm;
            }
        }
        return std::nullopt;
    }

    ParseOutcome para_shape(std::size_t ost, std::string_view rest, const std::string& mirrored,
                            const std::string& plain, const std::string& named, ParaShape& shape, Sim& sim,
                            std::size_t& body_start) {
        if (rest.starts_with("(taxis)")) {
            shape.taxis = SlotRule::Required;
            rest.remove_prefix(7);
        } else if (rest.starts_with("[(taxis)]")) {
            shape.taxis = SlotRule::Optional;
            rest.remove_prefix(9);
        }
        std::string_view header = trim_white_space(rest);
        std::string_view keyword = header;
        std::optional<std::string_view> vocabulary;
        if (header.starts_with("lemma=")) {
            keyword = "lemma";
            vocabulary = header.substr(6);
        } else if (header.starts_with("[lemma=") && header.ends_with("]")) {
            keyword = "[lemma]";
            vocabulary = header.substr(7, header.size() - 8);
        }
        if (vocabulary) {
            std::string_view trimmed = trim_white_space(*vocabulary);
            if (trimmed.empty()) return fail(ost, named + "`lemma=` names no vocabulary");
            sim.lemma_vocabulary = std::string(trimmed);
        }
        if (keyword.empty()) {
            shape.lemma = SlotRule::Omitted;
        } else if (keyword == "[lemma]") {
            shape.lemma = SlotRule::Optional;
        } else if (keyword == "lemma") {
            shape.lemma = SlotRule::Required;
        } else {
            return fail(ost, named + "unexpected header content " + backticked(header));
        }
        std::size_t episim = 0;
        std::string_view closing;
        for (std::size_t j = ost + 1; j < lines_.size() && episim == 0; ++j) {
            for (const auto& [candidate, bm] :
                 {std::pair{&mirrored, std::uint8_t{1}}, std::pair{&plain, std::uint8_t{0}}}) {
                if (lines_[j].starts_with(*candidate)) {
                    episim = j;
                    closing = *candidate;
                    sim.bracket_matching = bm;
                    break;
                }
            }
        }
        if (episim == 0) return fail(ost, named + "episim line not found");
        std::vector<std::string_view> between(lines_.begin() + static_cast<std::ptrdiff_t>(ost + 1),
                                              lines_.begin() + static_cast<std::ptrdiff_t>(episim));
        if (auto r = keywords(ost, trimmed_nonempty_texts(between), named, shape); !r) return r;
        std::string_view after = trim_white_space(lines_[episim].substr(closing.size()));
        if (after.empty()) {
            shape.hypograph = SlotRule::Omitted;
        } else if (after == "hypograph") {
            shape.hypograph = SlotRule::Required;
        } else if (after == "[hypograph]") {
            shape.hypograph = SlotRule::Optional;
        } else {
            return fail(episim, named + "unexpected episim-line content " + backticked(after));
        }
        body_start = episim + 1;
        return {};
    }

    ParseOutcome keywords(std::size_t ost, const std::vector<std::string_view>& words, const std::string& named,
                          ParaShape& shape) const {
        std::string expected = named +
                               "expected optional property keywords (`autonym`) followed by a `grammata`, "
                               "`stichos`, `rows` or `cells` line in the ostensive definition";
        if (words.empty()) return fail(ost, expected);
        for (std::size_t k = 0; k + 1 < words.size(); ++k) {
            if (words[k] == "autonym") {
                shape.autonym = 1;
            } else if (words[k] == "header") {
                shape.header = 1;
            } else {
                return fail(ost, named + "unknown property keyword " + backticked(words[k]) +
                                     " (expected `autonym` or `header`)");
            }
        }
        std::string_view last = words.back();
        bool content = last == "grammata" || last == "stichos" || last == "rows" || last == "cells";
        if (shape.header && last != "cells") {
            return fail(ost, named + "the `header` keyword belongs to a `cells`-form sim");
        }
        if (!content) return fail(ost, expected);
        shape.stichos = last == "stichos";
        shape.rows = last == "rows";
        shape.cells = last == "cells";
        return {};
    }

    // Body lines up to "===@"; `close` is its index, 0 when there is none.
    ParseOutcome sim_body(std::size_t from, const std::string& named, Sim& sim, std::size_t& close) {
        std::string end = m("===@");
        std::string genos = m("@% ");
        std::string long_open = std::string(1, sigil_) + "\"\"";
        std::string long_close = "\"\"" + std::string(1, sigil_);
        std::string short_open = std::string(1, sigil_) + "\"";
        std::string short_close = "\"" + std::string(1, sigil_);
        std::string parent = m("@^(");
        for (std::size_t j = from; j < lines_.size(); ++j) {
            std::string_view line = lines_[j];
            if (line.empty()) continue;
            if (line == end) {
                close = j;
                return {};
            }
            if (line.starts_with(genos)) {
                sim.genos_vocabulary = std::string(trim_white_space(line.substr(genos.size())));
            } else if (line.starts_with(long_open)) {
                std::string_view rest = line.substr(long_open.size());
                if (rest.ends_with(long_close)) {
                    sim.long_description =
                        std::string(trim_white_space(rest.substr(0, rest.size() - long_close.size())));
                    continue;
                }
                std::size_t k = j + 1;
                while (k < lines_.size() && lines_[k] != long_close) ++k;
                if (k >= lines_.size()) {
                    return error_at(j, VemraErrorKind::text(VemraErrorCode::UnmatchedSim, long_open));
                }
                std::string joined;
                for (std::size_t n = j + 1; n < k; ++n) {
                    if (n > j + 1) joined += '\n';
                    joined += raw_[n];
                }
                sim.long_description = std::string(trim_white_space(joined));
                j = k;
            } else if (line.starts_with(short_open)) {
                if (line.size() < short_open.size() + short_close.size() || !line.ends_with(short_close)) {
                    return fail(j, named + "malformed short description");
                }
                sim.short_description = std::string(trim_white_space(
                    line.substr(short_open.size(), line.size() - short_open.size() - short_close.size())));
            } else if (line.starts_with(parent)) {
                if (line.size() <= parent.size() || !line.ends_with(')')) {
                    return fail(j, named + "malformed parent reference");
                }
                sim.parent_symbol = std::string(line.substr(parent.size(), line.size() - parent.size() - 1));
            } else {
                return fail(j, named + "unexpected definition content " + backticked(line));
            }
        }
        return {};
    }

    // "[a b c]" as its symbols.
    static std::optional<std::vector<std::string>> symbol_list(std::string_view text) {
        if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
        std::vector<std::string> symbols;
        for (std::string_view word : white_space_words(text.substr(1, text.size() - 2))) symbols.emplace_back(word);
        return symbols;
    }

    ParseOutcome import_line(std::size_t index) {
        std::string_view text = lines_[index].substr(4);
        DialektosImport entry;
        std::string_view parent_text = text;
        std::optional<std::string_view> tail;
        if (std::size_t at = text.find(":-:"); at != std::string_view::npos) {
            parent_text = text.substr(0, at);
            tail = text.substr(at + 3);
            entry.mode.kind = ImportMode::Kind::Except;
        } else if (std::size_t at2 = text.find("::"); at2 != std::string_view::npos) {
            parent_text = text.substr(0, at2);
            tail = text.substr(at2 + 2);
            entry.mode.kind = trim_white_space(*tail).starts_with('[') ? ImportMode::Kind::Only : ImportMode::Kind::Alias;
        }
        std::string_view parent_name = trim_white_space(parent_text);
        parent_name = parent_name.substr(0, parent_name.find('@'));
        entry.dialektos = std::string(parent_name);
        auto loaded = load_dialektos(source_, parent_name, chain_);
        if (!loaded) {
            VemraError error = std::move(loaded.error());
            error.location = Location{std::string(file_), index + 1, 1};
            return std::unexpected(std::move(error));
        }
        const Dialektos& parent = *loaded;
        std::vector<std::pair<std::string, std::string>> pairs;  // parent symbol, own symbol
        std::string_view rest = tail ? trim_white_space(*tail) : std::string_view{};
        auto undefined = [&](const std::string& symbol) {
            return error_at(index, VemraErrorKind::text(VemraErrorCode::UndefinedSim, symbol));
        };
        switch (entry.mode.kind) {
            case ImportMode::Kind::All:
                for (const auto& [symbol, sim] : parent.sims) pairs.emplace_back(symbol, symbol);
                break;
            case ImportMode::Kind::Except:
            case ImportMode::Kind::Only: {
                auto listed = symbol_list(rest);
                if (!listed) return fail(index, "expected `[sym ...]`, found " + backticked(rest));
                entry.mode.symbols = *listed;
                if (entry.mode.kind == ImportMode::Kind::Except) {
                    for (const auto& [symbol, sim] : parent.sims) {
                        if (std::find(listed->begin(), listed->end(), symbol) == listed->end()) {
                            pairs.emplace_back(symbol, symbol);
                        }
                    }
                } else {
                    for (const std::string& symbol : *listed) {
                        if (!parent.sims.contains(symbol)) return undefined(symbol);
                        pairs.emplace_back(symbol, symbol);
                    }
                }
                break;
            }
            case ImportMode::Kind::Alias: {
                std::vector<std::string_view> words = white_space_words(rest);
                if (words.empty() || words.size() > 2) return fail(index, "malformed import: " + backticked(rest));
                entry.mode.symbol = std::string(words[0]);
                std::string own = entry.mode.symbol;
                if (words.size() == 2) {
                    std::string alias(words[1]);
                    std::u32string cps = code_points(alias);
                    if (!std::all_of(cps.begin(), cps.end(), is_symbol_char)) {
                        return fail(index, "import alias " + backticked(alias) + ": a symbol is a run of symbolic characters");
                    }
                    if (has_brace(alias)) {
                        return fail(index, "import alias " + backticked(alias) +
                                               ": `{` and `}` are reserved and cannot appear in a symbol");
                    }
                    entry.mode.alias = alias;
                    own = alias;
                }
                if (!parent.sims.contains(entry.mode.symbol)) return undefined(entry.mode.symbol);
                pairs.emplace_back(entry.mode.symbol, own);
                break;
            }
        }
        std::set<std::string> used_vocabularies;
        for (const auto& [from, own] : pairs) {
            if (result_.sims.contains(own)) {
                return error_at(index, VemraErrorKind::text(VemraErrorCode::SimConflict, own));
            }
            Sim copy = parent.sims.at(from);
            copy.symbol = own;
            if (copy.lemma_vocabulary) used_vocabularies.insert(*copy.lemma_vocabulary);
            if (copy.genos_vocabulary) used_vocabularies.insert(*copy.genos_vocabulary);
            result_.sims.emplace(own, std::move(copy));
        }
        for (const auto& [language, pack] : parent.glossae) {
            GlossaPack& own_pack = result_.glossae[language];
            for (const auto& [from, own] : pairs) {
                if (auto it = pack.find(from); it != pack.end()) own_pack.emplace(own, it->second);
            }
        }
        bool everything = entry.mode.kind == ImportMode::Kind::All || entry.mode.kind == ImportMode::Kind::Except;
        for (const auto& [name, vocabulary] : parent.vocabularies) {
            if (!everything && !used_vocabularies.contains(name)) continue;
            Vocabulary& own = result_.vocabularies[name];
            for (const auto& [term, aliases] : vocabulary) own[term].insert(aliases.begin(), aliases.end());
        }
        result_.imports.push_back(std::move(entry));
        return {};
    }

    ParseOutcome closing_checks() const {
        for (const auto& [symbol, sim] : result_.sims) {
            for (const auto& [which, vocabulary] :
                 {std::pair{"lemma", &sim.lemma_vocabulary}, std::pair{"genos", &sim.genos_vocabulary}}) {
                if (*vocabulary && !result_.vocabularies.contains(**vocabulary)) {
                    return fail(last_index(), "sim " + backticked(sim.name) + ": " + which + " vocabulary " +
                                                  backticked(**vocabulary) + " is not defined");
                }
            }
        }
        return {};
    }

    std::vector<std::string> raw_;
    std::vector<std::string_view> lines_;
    std::string_view file_;
    const DialektosSource& source_;
    std::vector<std::string>& chain_;
    Dialektos result_;
    std::size_t header_ = 0;
    char sigil_ = '@';
};

}  // namespace

std::expected<Dialektos, VemraError> parse_dialektos_definition(std::string_view text, std::string_view file_name,
                                                                std::string_view dialektos_name,
                                                                const DialektosSource& source,
                                                                std::vector<std::string>& chain) {
    return DefinitionParser(text, file_name, dialektos_name, source, chain).run();
}

}  // namespace tolvo::vemra
