#include "libs/vemra/import/scripture/scripture.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <variant>

#include "core/text/white_space.h"

namespace tolvo::vemra {
namespace {

// Unnumbered markers are their first level; levels deeper than a kind's
// last distinct one read as that one.
constexpr std::pair<std::string_view, std::string_view> kNormalised[] = {
    {"s", "s1"},     {"s4", "s3"},   {"mt", "mt1"},     {"mt4", "mt3"}, {"ms", "ms1"}, {"ms3", "ms2"},
    {"is", "is1"},   {"io", "io1"},  {"pi", "pi1"},     {"li", "li1"},  {"imt", "imt1"}, {"imt4", "imt3"},
    {"ili", "ili1"}, {"mte", "mte1"}, {"imte", "imte1"}, {"ph", "ph1"}, {"iq", "iq1"},  {"lim", "lim1"},
    {"sd", "sd1"},   {"h1", "h"},    {"h2", "h"},       {"h3", "h"},
};

// The paragraph markers of the USFM 3 reference, with its introduction,
// list and table rows.
constexpr std::string_view kParagraphMarkers[] = {
    "m",    "mi",   "pi1",  "pi2",  "pi3",  "pc",   "nb",   "po",   "ip",   "li1",  "tr",   "th1",  "th2",
    "th3",  "tc1",  "tc2",  "tc3",  "thr1", "thr2", "thr3", "tcr1", "tcr2", "tcr3", "li2",  "li3",  "li4",
    "ili1", "ili2", "lh",   "lf",   "pm",   "pmo",  "pmc",  "pmr",  "pr",   "cls",  "ph1",  "ph2",  "ipi",
    "ph3",  "imi",  "ipq",  "imq",  "ipr",  "ipc",  "iq1",  "iq2",  "iq3",  "ili3", "lim1", "lim2", "lim3",
    "lim4", "qd",   "th4",  "th5",  "tc4",  "tc5",  "thr4", "thr5", "tcr4", "tcr5", "thc1", "thc2", "thc3",
    "thc4", "thc5", "tcc1", "tcc2", "tcc3", "tcc4", "tcc5"};

// The one-line markers of the USFM 3 reference: titles, headings, their
// introduction forms, running heads and the peripheral divisions.
constexpr std::string_view kHeadingMarkers[] = {
    "h",     "r",     "d",     "mr",    "s1",    "s2",    "s3",    "sp",    "qa",    "cl",    "cp",    "mt1",
    "mt2",   "mt3",   "ms1",   "ms2",   "is1",   "lit",   "io1",   "io2",   "toc1",  "toc2",  "toc3",  "imt1",
    "imt2",  "imt3",  "mte1",  "mte2",  "imte1", "imte2", "is2",   "iot",   "io3",   "io4",   "sr",    "sd1",
    "sd2",   "sd3",   "sd4",   "toca1", "toca2", "toca3", "cd",    "periph"};

bool listed(std::span<const std::string_view> list, std::string_view marker) {
    return std::find(list.begin(), list.end(), marker) != list.end();
}

bool is_blank_text_node(const EndoNode& node) {
    const auto* text = node.node.get_if<endo::Text>();
    return text && trim_white_space(text->text).empty();
}

}  // namespace

std::string normalize_marker(std::string_view marker) {
    for (const auto& [raw, normalised] : kNormalised) {
        if (raw == marker) return std::string(normalised);
    }
    return std::string(marker);
}

bool is_paragraph_marker(std::string_view normalised) { return listed(kParagraphMarkers, normalised); }

bool is_heading_marker(std::string_view normalised) { return listed(kHeadingMarkers, normalised); }

std::optional<std::string> poetry_level(std::string_view style) {
    if (style == "q") return "q1";
    if (style == "qm") return "qm1";
    if (style.size() == 2 && style[0] == 'q' && style[1] >= '0' && style[1] <= '9') return std::string(style);
    if (style == "qr" || style == "qc" || style == "qm1" || style == "qm2" || style == "qm3") return std::string(style);
    return std::nullopt;
}

ParaNode book_para_sim(std::string code, std::vector<ParaNode> blocks) {
    para::SimBlock book;
    book.sim = "#";
    book.edit_lemma().push_back(EndoNode{endo::Text{std::move(code)}});
    book.grammata = std::move(blocks);
    return ParaNode{std::move(book)};
}

EndoNode chapter_milestone(std::string number) {
    return EndoNode{endo::Monosim{"##", std::move(number), {}, std::nullopt}};
}

bool is_chapter_milestone(const EndoNode& node) {
    const auto* monosim = node.node.get_if<endo::Monosim>();
    return monosim && monosim->sim == "##";
}

ParaNode chapter_paragraph(std::string number) { return ParaNode{para::Paragraph{{chapter_milestone(std::move(number))}}}; }

ParaNode typed_block(std::string marker, std::vector<EndoNode> content) {
    endo::SimSpan block{"_", std::move(content), {std::move(marker)}, std::nullopt, 1};
    return ParaNode{para::Paragraph{{EndoNode{std::move(block)}}}};
}

EndoNode phrase(std::string marker, std::vector<EndoNode> children) {
    return EndoNode{endo::SimSpan{",", std::move(children), {std::move(marker)}, std::nullopt, 1}};
}

void push_verse_monosim(std::vector<EndoNode>& nodes, std::string number) {
    bool spaced = false;
    if (!nodes.empty()) {
        const auto* text = nodes.back().node.get_if<endo::Text>();
        spaced = text && !text->text.empty() && trim_trailing_white_space(text->text).size() < text->text.size();
    }
    if (!nodes.empty() && !spaced) nodes.emplace_back(endo::Text{" "});
    nodes.emplace_back(endo::Monosim{"|", std::move(number), {}, std::nullopt});
}

EndoNode verse_end_mark() { return EndoNode{endo::Monosim{"|", "", {}, std::nullopt}}; }

bool is_verse_end_mark(const EndoNode& node) {
    const auto* monosim = node.node.get_if<endo::Monosim>();
    return monosim && monosim->sim == "|" && monosim->parameter.empty();
}

// A verse's end stands between the texts it separates and spaces nothing.
bool ends_with_monosim(const std::vector<EndoNode>& nodes) {
    return !nodes.empty() && nodes.back().node.holds_alternative<endo::Monosim>() && !is_verse_end_mark(nodes.back());
}

void space_after_monosim(std::vector<EndoNode>& nodes) {
    if (ends_with_monosim(nodes)) nodes.push_back(EndoNode{endo::Text{" "}});
}

void push_text_after_monosim(std::vector<EndoNode>& nodes, std::string text) {
    if (!text.starts_with(' ')) space_after_monosim(nodes);
    nodes.push_back(EndoNode{endo::Text{std::move(text)}});
}

VemraError unexpected_token_error(Importer importer, const XmlToken& token, std::string_view where) {
    return import_error(importer, "unexpected " + xml_token_debug(token) + " " + std::string(where));
}

void PendingPoetry::break_stanza() {
    if (!lines.empty()) strophes.push_back(std::move(lines));
    lines.clear();
}

void flush_stichoi(PendingPoetry& poetry, std::vector<ParaNode>& blocks) {
    poetry.break_stanza();
    if (poetry.strophes.empty()) return;
    para::StichoiBlock verse;
    verse.sim = "~";
    verse.strophes = std::move(poetry.strophes);
    poetry.strophes.clear();
    blocks.push_back(ParaNode{std::move(verse)});
}

void drop_trailing_blank_texts(std::vector<EndoNode>& nodes) {
    while (!nodes.empty() && is_blank_text_node(nodes.back())) nodes.pop_back();
}

void flush_usfm_paragraph(std::vector<EndoNode>& content, bool& open, std::optional<std::string>& marker,
                          std::vector<ParaNode>& blocks) {
    std::vector<EndoNode> nodes = std::move(content);
    content.clear();
    drop_trailing_blank_texts(nodes);
    if (!nodes.empty()) {
        blocks.push_back(marker ? typed_block(std::move(*marker), std::move(nodes))
                                : ParaNode{para::Paragraph{std::move(nodes)}});
    }
    marker.reset();
    open = false;
}

}  // namespace tolvo::vemra
