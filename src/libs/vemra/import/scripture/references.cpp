#include "libs/vemra/import/scripture/references.h"

#include <array>
#include <cstdint>
#include <utility>
#include <variant>

#include "core/text/white_space.h"
#include "libs/vemra/dialektos/resolve.h"
#include "libs/vemra/dialektos/source.h"
#include "libs/vemra/import/nesting.h"

namespace tolvo::vemra {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 87> kOsisBooks{{
    {"GEN", "Gen"},     {"EXO", "Exod"},   {"LEV", "Lev"},     {"NUM", "Num"},     {"DEU", "Deut"},
    {"JOS", "Josh"},    {"JDG", "Judg"},   {"RUT", "Ruth"},    {"1SA", "1Sam"},    {"2SA", "2Sam"},
    {"1KI", "1Kgs"},    {"2KI", "2Kgs"},   {"1CH", "1Chr"},    {"2CH", "2Chr"},    {"EZR", "Ezra"},
    {"NEH", "Neh"},     {"EST", "Esth"},   {"JOB", "Job"},     {"PSA", "Ps"},      {"PRO", "Prov"},
    {"ECC", "Eccl"},    {"SNG", "Song"},   {"ISA", "Isa"},     {"JER", "Jer"},     {"LAM", "Lam"},
    {"EZK", "Ezek"},    {"DAN", "Dan"},    {"HOS", "Hos"},     {"JOL", "Joel"},    {"AMO", "Amos"},
    {"OBA", "Obad"},    {"JON", "Jonah"},  {"MIC", "Mic"},     {"NAM", "Nah"},     {"HAB", "Hab"},
    {"ZEP", "Zeph"},    {"HAG", "Hag"},    {"ZEC", "Zech"},    {"MAL", "Mal"},     {"MAT", "Matt"},
    {"MRK", "Mark"},    {"LUK", "Luke"},   {"JHN", "John"},    {"ACT", "Acts"},    {"ROM", "Rom"},
    {"1CO", "1Cor"},    {"2CO", "2Cor"},   {"GAL", "Gal"},     {"EPH", "Eph"},     {"PHP", "Phil"},
    {"COL", "Col"},     {"1TH", "1Thess"}, {"2TH", "2Thess"},  {"1TI", "1Tim"},    {"2TI", "2Tim"},
    {"TIT", "Titus"},   {"PHM", "Phlm"},   {"HEB", "Heb"},     {"JAS", "Jas"},     {"1PE", "1Pet"},
    {"2PE", "2Pet"},    {"1JN", "1John"},  {"2JN", "2John"},   {"3JN", "3John"},   {"JUD", "Jude"},
    {"REV", "Rev"},     {"TOB", "Tob"},    {"JDT", "Jdt"},     {"ESG", "EsthGr"},  {"WIS", "Wis"},
    {"SIR", "Sir"},     {"BAR", "Bar"},    {"LJE", "EpJer"},   {"S3Y", "PrAzar"},  {"SUS", "Sus"},
    {"BEL", "Bel"},     {"1MA", "1Macc"},  {"2MA", "2Macc"},   {"3MA", "3Macc"},   {"4MA", "4Macc"},
    {"1ES", "1Esd"},    {"2ES", "2Esd"},   {"MAN", "PrMan"},   {"PS2", "AddPs"},   {"ODA", "Odes"},
    {"PSS", "PssSol"},  {"DAG", "DanGr"},
}};

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::optional<std::string_view> osis_book_name(std::string_view code) {
    for (const auto& [usfm, osis] : kOsisBooks) {
        if (usfm.size() != code.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < code.size() && same; ++i) same = ascii_upper(code[i]) == usfm[i];
        if (same) return osis;
    }
    return std::nullopt;
}

bool is_number(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The text cut at the first `mark`, both sides trimmed; no second part
// without the mark.
std::pair<std::string_view, std::optional<std::string_view>> cut(std::string_view text, char mark) {
    std::size_t at = text.find(mark);
    if (at == std::string_view::npos) return {trim_white_space(text), std::nullopt};
    return {trim_white_space(text.substr(0, at)), trim_white_space(text.substr(at + 1))};
}

// The walk below goes no deeper than the importers build; deeper parts of
// a document read from elsewhere are left as they are.
constexpr std::uint32_t kWalkLimit = 4 * kImportNestingLimit;

bool run_has_milestone(const std::vector<EndoNode>& nodes, std::string_view name, std::uint32_t depth);

bool blocks_have_milestone(const std::vector<ParaNode>& blocks, std::string_view name, std::uint32_t depth) {
    if (depth > kWalkLimit) return false;
    for (const ParaNode& block : blocks) {
        if (const auto* paragraph = block.node.get_if<para::Paragraph>()) {
            if (run_has_milestone(paragraph->content, name, depth)) return true;
        } else if (const auto* sim = block.node.get_if<para::SimBlock>()) {
            if (run_has_milestone(sim->lemma(), name, depth) || blocks_have_milestone(sim->grammata, name, depth + 1) ||
                run_has_milestone(sim->hypograph(), name, depth)) {
                return true;
            }
        } else if (const auto* verse = block.node.get_if<para::StichoiBlock>()) {
            if (run_has_milestone(verse->lemma, name, depth) || run_has_milestone(verse->hypograph, name, depth)) {
                return true;
            }
            for (const Strophe& strophe : verse->strophes) {
                for (const Stichos& line : strophe) {
                    if (run_has_milestone(line, name, depth)) return true;
                }
            }
        } else if (const auto* group = block.node.get_if<para::Diaphane>()) {
            if (blocks_have_milestone(group->blocks, name, depth + 1)) return true;
        } else if (const auto* island = block.node.get_if<para::Englossis>()) {
            if (blocks_have_milestone(island->blocks, name, depth + 1)) return true;
        }
    }
    return false;
}

bool run_has_milestone(const std::vector<EndoNode>& nodes, std::string_view name, std::uint32_t depth) {
    if (depth > kWalkLimit) return false;
    for (const EndoNode& node : nodes) {
        if (const auto* milestone = node.node.get_if<endo::Milestone>()) {
            if (milestone->scheme == name) return true;
        } else if (const auto* span = node.node.get_if<endo::SimSpan>()) {
            if (run_has_milestone(span->grammata, name, depth + 1)) return true;
        } else if (const auto* diaphane = node.node.get_if<endo::Diaphane>()) {
            if (run_has_milestone(diaphane->content, name, depth + 1)) return true;
        }
    }
    return false;
}

EndoNode milestone(const ReferenceContext& context, std::string value) {
    return EndoNode{endo::Milestone{std::string(context.name), std::move(value), {}, std::nullopt}};
}

// Where the verse before ends: the text that follows cites no verse.
EndoNode end_milestone(const ReferenceContext& context) {
    return EndoNode{endo::Milestone{std::string(context.name), "", {std::string(kCiteEndGenos)}, std::nullopt}};
}

void convert_run(std::vector<EndoNode>& nodes, ReferenceContext& context, std::uint32_t depth) {
    if (depth > kWalkLimit) return;
    for (EndoNode& node : nodes) {
        if (auto* span = node.node.get_if<endo::SimSpan>()) {
            convert_run(span->grammata, context, depth + 1);
        } else if (auto* monosim = node.node.get_if<endo::Monosim>()) {
            if (monosim->parameter.empty()) {
                if (monosim->sim == "|" && !context.chapter.empty()) node = end_milestone(context);
                continue;
            }
            if (monosim->sim == "##") {
                context.chapter = monosim->parameter;
                node = milestone(context, context.book + "." + context.chapter);
            } else if (monosim->sim == "|" && !context.chapter.empty()) {
                node = milestone(context, context.book + "." + context.chapter + "." + monosim->parameter);
            }
        } else if (auto* mark = node.node.get_if<endo::Milestone>()) {
            if (context.adopt && (mark->scheme == "page" || mark->scheme == "section")) {
                mark->genoses = {std::move(mark->scheme)};
                mark->scheme = std::string(context.name);
            }
        }
    }
}

std::string lemma_book_code(const std::vector<EndoNode>& lemma, const Vocabulary* books) {
    std::string joined;
    for (const EndoNode& node : lemma) {
        if (const auto* text = node.node.get_if<endo::Text>()) joined += text->text;
    }
    std::string code(trim_white_space(joined));
    return books ? canonical_term(*books, code) : code;
}

void walk_blocks(std::vector<ParaNode>& blocks, ReferenceContext& context, std::uint32_t depth) {
    if (depth > kWalkLimit) return;
    for (ParaNode& block : blocks) {
        if (auto* paragraph = block.node.get_if<para::Paragraph>()) {
            convert_run(paragraph->content, context, depth);
        } else if (auto* sim = block.node.get_if<para::SimBlock>()) {
            if (sim->sim != "#") {
                walk_blocks(sim->grammata, context, depth + 1);
                continue;
            }
            ReferenceContext book = context;
            book.book = lemma_book_code(sim->lemma(), context.books);
            book.chapter.clear();
            // A book ends the last verse of the one before it.
            if (context.books_seen++ > 0)
                sim->grammata.insert(sim->grammata.begin(), ParaNode{para::Paragraph{{end_milestone(context)}}});
            walk_blocks(sim->grammata, book, depth + 1);
        } else if (auto* verse = block.node.get_if<para::StichoiBlock>()) {
            for (Strophe& strophe : verse->strophes) {
                for (Stichos& line : strophe) convert_run(line, context, depth);
            }
        } else if (auto* group = block.node.get_if<para::Diaphane>()) {
            walk_blocks(group->blocks, context, depth + 1);
        }
    }
}

}  // namespace

std::optional<std::string> usx_ref_to_osis(std::string_view reference) {
    std::string_view text = trim_white_space(reference);
    auto [code, rest] = cut(text, ' ');
    auto name = osis_book_name(code);
    if (!name) return std::nullopt;
    if (!rest || rest->empty()) return std::string(*name);
    auto [start, end] = cut(*rest, '-');
    auto [chapter, verse] = cut(start, ':');
    if (!is_number(chapter) || (verse && !is_number(*verse))) return std::nullopt;
    std::string out = std::string(*name) + "." + std::string(chapter);
    if (verse) out += "." + std::string(*verse);
    if (!end) return out;
    auto [end_first, end_second] = cut(*end, ':');
    if (!is_number(end_first) || (end_second && !is_number(*end_second))) return std::nullopt;
    out += "-" + std::string(*name) + ".";
    if (end_second) return out + std::string(end_first) + "." + std::string(*end_second);
    if (verse) out += std::string(chapter) + ".";
    return out + std::string(end_first);
}

void add_reference_milestones(std::vector<ParaNode>& blocks, ReferenceContext& context) {
    walk_blocks(blocks, context, 0);
}

void convert_reference_milestones(std::vector<EndoNode>& nodes, ReferenceContext& context) {
    convert_run(nodes, context, 0);
}

bool document_has_milestone(const std::vector<ParaNode>& blocks, std::string_view name) {
    return blocks_have_milestone(blocks, name, 0);
}

void load_usfm_dialektos(VemraDocument& document, std::string_view milestone_name) {
    ReferenceContext context;
    context.name = milestone_name;
    context.adopt = !document_has_milestone(document.blocks, milestone_name);
    auto dialektos = resolve_dialektos_in(MemorySource{}, "ve-usfm");
    if (dialektos) {
        auto books = dialektos->vocabularies.find("books");
        if (books != dialektos->vocabularies.end()) context.books = &books->second;
    }
    add_reference_milestones(document.blocks, context);
}

}  // namespace tolvo::vemra
