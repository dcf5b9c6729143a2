// The walk over a document's blocks, the one owner of the recursion: block
// sims by canonical name (sections, entries and senses, notes, quotations,
// speeches, lists and items, tables, the generic rule) hold blocks, which
// come back here; the blocks that hold none are blocks.cpp's. Sims are
// judged by their canonical names, so every dialektos that names its sims
// after the shared ones reads the same way.
#include <algorithm>
#include <array>

#include "core/interrupt/interrupt.h"
#include "text/readers/koine/blocks.h"

namespace tolvo {

using namespace vemra;

namespace {

enum class ItemKind : std::uint8_t { None, Ordered, Unordered };

ItemKind item_kind(const KoineConverter& cx, const ParaNode& block) {
    const auto* sim = block.node.get_if<para::SimBlock>();
    if (sim == nullptr) return ItemKind::None;
    const std::string name = sim_canonical_name(cx.sims(), sim->sim);
    if (name == "ordered-item") return ItemKind::Ordered;
    if (name == "unordered-item") return ItemKind::Unordered;
    return ItemKind::None;
}

enum class Rule : std::uint8_t {
    Drop,
    Section,
    Entry,
    Sense,
    Abbreviations,
    Table,
    Speech,
    Character,
    Note,
    Quote,
    List,
    Item,
    Definition,
    Generic,
};

struct SimRule {
    std::string_view name;
    Rule rule;
    std::uint8_t detail = 0;  // a note's kind; a list's kind (0 ordered, 1 unordered)
};

constexpr std::array<SimRule, 34> kRules{{
    {"toc", Rule::Drop},
    {"ordinal", Rule::Drop},
    {"section-break", Rule::Drop},
    {"index-marker", Rule::Drop},
    {"manuscript-note", Rule::Drop},
    {"part", Rule::Section},
    {"chapter", Rule::Section},
    {"section", Rule::Section},
    {"subsection", Rule::Section},
    {"subsubsection", Rule::Section},
    {"subsubsubsection", Rule::Section},
    {"act", Rule::Section},
    {"scene", Rule::Section},
    {"title", Rule::Section},
    {"entry", Rule::Entry},
    {"sense", Rule::Sense},
    {"abbreviations", Rule::Abbreviations},
    {"table", Rule::Table},
    {":", Rule::Speech},
    {"dialogue", Rule::Speech},
    {"character", Rule::Character},
    {"footnote", Rule::Note, 0},
    {"endnote", Rule::Note, 1},
    {"chapter-endnote", Rule::Note, 1},
    {"aside", Rule::Note, 2},
    {"blockquote", Rule::Quote},
    {"epigraph", Rule::Quote},
    {"ordered-list", Rule::List, 0},
    {"unordered-list", Rule::List, 1},
    {"definition-list", Rule::List, 1},
    {"ordered-item", Rule::Item},
    {"unordered-item", Rule::Item},
    {"definition-item", Rule::Item},
    {"definition", Rule::Definition},
}};

SimRule rule_of(const KoineConverter& cx, std::string_view name) {
    for (const SimRule& row : kRules) {
        if (row.name != name) continue;
        const bool dictionary_only =
            row.rule == Rule::Entry || row.rule == Rule::Sense || row.rule == Rule::Abbreviations;
        if ((dictionary_only && !cx.dictionary) || (row.rule == Rule::Character && !cx.literary)) break;
        return row;
    }
    return {name, Rule::Generic};
}

std::optional<std::string> optional_text(KoineConverter& cx, const std::vector<EndoNode>& nodes) {
    std::string text = endo_text(cx, nodes);
    return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

void close(KoineConverter& cx) { push_draft(cx, draft::Close{std::nullopt}); }

void convert_each(KoineConverter& cx, const std::vector<ParaNode>& blocks) {
    for (const ParaNode& block : blocks) convert_para_node(cx, block);
}

void push_abbreviations_kind(KoineConverter& cx) { push_draft(cx, draft::Attrs{{{"kind", "abbreviations"}}}); }

void convert_section(KoineConverter& cx, const para::SimBlock& sim) {
    // The depth saturates rather than wrapping round to level 0.
    const bool deeper = cx.section_depth < UINT8_MAX;
    if (deeper) ++cx.section_depth;
    push_draft(cx, draft::Heading{cx.section_depth, endo_text(cx, sim.lemma())});
    if (sim.onym()) push_draft(cx, draft::Id{*sim.onym()});
    flush_inline_drafts(cx);
    convert_para_nodes(cx, sim.grammata);
    if (deeper) --cx.section_depth;
}

void convert_entry(KoineConverter& cx, const para::SimBlock& sim, bool entry) {
    std::optional<std::string> title = optional_text(cx, sim.lemma());
    if (entry) {
        cx.entry_seen = true;
        std::optional<std::uint64_t> number;
        if (sim.taxis().state == TaxisSlot::State::Written) number = sim.taxis().number;
        push_draft(cx, draft::Open{std::move(title), container::Entry{number, sim.onym()}});
    } else {
        push_draft(cx, draft::Open{std::move(title), container::Sense{}});
    }
    flush_inline_drafts(cx);
    convert_para_nodes(cx, sim.grammata);
    close(cx);
}

void convert_abbreviations(KoineConverter& cx, const para::SimBlock& sim) {
    for (const ParaNode& block : sim.grammata) {
        const auto* list = block.node.get_if<para::SimBlock>();
        if (list == nullptr || sim_canonical_name(cx.sims(), list->sim) != "definition-list") {
            convert_para_node(cx, block);
            continue;
        }
        push_draft(cx, draft::Open{std::nullopt, container::UnorderedList{}});
        push_abbreviations_kind(cx);
        convert_each(cx, list->grammata);
        close(cx);
    }
}

bool has_stage_class(const DraftBlock* next) {
    const auto* classes = next ? std::get_if<draft::Classes>(next) : nullptr;
    return classes && std::find(classes->classes.begin(), classes->classes.end(), "stage-direction") !=
                          classes->classes.end();
}

bool is_note_open(const DraftBlock& d) {
    const auto* open = std::get_if<draft::Open>(&d);
    return open && std::holds_alternative<container::Note>(open->container);
}

// A record that marks a place in the block before it, moved to where that
// block starts in a longer text of `length` bytes from `base`.
void shift_record(DraftBlock& d, std::uint32_t base, std::uint32_t length) {
    if (auto* span = std::get_if<draft::Span>(&d)) {
        span->start += base;
        span->end += base;
    } else if (auto* milestone = std::get_if<draft::Milestone>(&d)) {
        milestone->at = milestone->at == kAtEnd ? base + length : milestone->at + base;
    } else if (auto* analysis = std::get_if<draft::Analysis>(&d)) {
        analysis->start += base;
        analysis->end += base;
    } else if (auto* mark = std::get_if<draft::SentenceMark>(&d)) {
        mark->start += base;
        mark->end += base;
    } else if (auto* callout = std::get_if<draft::Callout>(&d)) {
        callout->at = callout->at ? *callout->at + base : base + length;
    }
}

bool is_record(const DraftBlock& d) {
    return std::holds_alternative<draft::Span>(d) || std::holds_alternative<draft::HiddenSpan>(d) ||
           std::holds_alternative<draft::Milestone>(d) || std::holds_alternative<draft::Attrs>(d) ||
           std::holds_alternative<draft::Analysis>(d) || std::holds_alternative<draft::SentenceMark>(d) ||
           std::holds_alternative<draft::Classes>(d) || std::holds_alternative<draft::Callout>(d) ||
           std::holds_alternative<draft::IndexMark>(d) || std::holds_alternative<draft::Ref>(d) ||
           std::holds_alternative<draft::Anchor>(d) || std::holds_alternative<draft::Cit>(d) ||
           std::holds_alternative<draft::Id>(d);
}

// The literary reading makes a speech of paragraphs one dialogue: their
// texts joined in order, a stage direction among them a span of its class,
// each one's records moved to where it starts, and the speech's notes after
// it. A speech that holds other blocks (verse, a list) is left as it is.
bool join_speech(KoineConverter& cx, std::size_t first, const std::string& speaker) {
    std::size_t depth = 0;
    for (std::size_t i = first; i < cx.drafts.size(); ++i) {
        const DraftBlock& d = cx.drafts[i];
        if (depth == 0 && !is_record(d) && !is_note_open(d) && !std::holds_alternative<draft::Paragraph>(d))
            return false;
        if (std::holds_alternative<draft::Open>(d)) ++depth;
        if (std::holds_alternative<draft::Close>(d) && depth > 0) --depth;
    }
    std::string text;
    std::vector<DraftBlock> records;
    std::vector<DraftBlock> notes;
    std::uint32_t base = 0;
    std::uint32_t length = 0;
    depth = 0;
    for (std::size_t i = first; i < cx.drafts.size(); ++i) {
        DraftBlock& d = cx.drafts[i];
        if (depth > 0 || is_note_open(d)) {
            if (std::holds_alternative<draft::Open>(d)) ++depth;
            if (std::holds_alternative<draft::Close>(d) && depth > 0) --depth;
            notes.push_back(std::move(d));
        } else if (auto* paragraph = std::get_if<draft::Paragraph>(&d)) {
            if (!text.empty() && !paragraph->text.empty()) text += ' ';
            base = static_cast<std::uint32_t>(text.size());
            length = static_cast<std::uint32_t>(paragraph->text.size());
            text += paragraph->text;
            if (has_stage_class(i + 1 < cx.drafts.size() ? &cx.drafts[i + 1] : nullptr)) {
                std::vector<std::string> classes = std::move(std::get<draft::Classes>(cx.drafts[++i]).classes);
                if (length > 0)
                    records.emplace_back(draft::Span{base, base + length, "stage-direction", std::move(classes), {}});
            }
        } else {
            shift_record(d, base, length);
            records.push_back(std::move(d));
        }
    }
    cx.drafts.resize(first);
    push_draft(cx, draft::Speech{true, speaker, std::move(text)});
    for (DraftBlock& d : records) push_draft(cx, std::move(d));
    for (DraftBlock& d : notes) push_draft(cx, std::move(d));
    return true;
}

// Each of the speech's own blocks (not those of a note inside it) is titled
// by the speaker: a paragraph as a speech, a verse block that has no title of
// its own by its title, also inside a quotation the speaker sings or reads,
// and the paragraphs between its lines; a stage direction among them stays a
// paragraph that names the speaker.
void title_speech_blocks(KoineConverter& cx, std::size_t first, const std::string& speaker) {
    std::vector<bool> opened;  // whether each open container is a note
    std::size_t notes = 0;
    for (std::size_t i = first; i < cx.drafts.size(); ++i) {
        DraftBlock& d = cx.drafts[i];
        if (std::holds_alternative<draft::Open>(d)) {
            opened.push_back(is_note_open(d));
            notes += opened.back() ? 1 : 0;
        }
        if (std::holds_alternative<draft::Close>(d) && !opened.empty()) {
            notes -= opened.back() ? 1 : 0;
            opened.pop_back();
        }
        if (notes > 0) continue;
        if (auto* verse = std::get_if<draft::Verse>(&d); verse && !verse->title) verse->title = speaker;
        if (auto* line = std::get_if<draft::VerseLine>(&d); line && line->stage && !line->speaker) line->speaker = speaker;
        if (!opened.empty()) continue;
        if (auto* paragraph = std::get_if<draft::Paragraph>(&d)) {
            const bool stage = has_stage_class(i + 1 < cx.drafts.size() ? &cx.drafts[i + 1] : nullptr);
            std::string text = std::move(paragraph->text);
            d = draft::Speech{cx.literary && !stage, speaker, std::move(text)};
        }
    }
}

// The speaker names the whole speech: under the literary reading a speech
// of paragraphs is one dialogue, else each block takes the speaker's name.
void convert_speech(KoineConverter& cx, const para::SimBlock& sim) {
    const std::string speaker = endo_text(cx, sim.lemma());
    const std::size_t first = cx.drafts.size();
    convert_para_nodes(cx, sim.grammata);
    if (!speaker.empty() && !(cx.literary && join_speech(cx, first, speaker)))
        title_speech_blocks(cx, first, speaker);
    std::string hypograph = endo_text(cx, sim.hypograph());
    if (!hypograph.empty()) {
        push_draft(cx, draft::Paragraph{std::move(hypograph)});
        flush_inline_drafts(cx);
    }
}

void convert_character(KoineConverter& cx, const para::SimBlock& sim) {
    std::string name = endo_text(cx, sim.lemma());
    std::string description;
    bool first = true;
    for (const ParaNode& block : sim.grammata) {
        const auto* paragraph = block.node.get_if<para::Paragraph>();
        if (paragraph == nullptr) continue;
        if (!first) description += "\n\n";
        description += endo_text(cx, paragraph->content);
        first = false;
    }
    push_draft(cx, draft::Character{sim.onym(), std::move(name), std::move(description), sim.genoses()});
    flush_inline_drafts(cx);
}

void convert_list(KoineConverter& cx, const para::SimBlock& sim, std::string_view name, std::uint8_t kind) {
    if (kind == 0)
        push_draft(cx, draft::Open{std::nullopt, container::OrderedList{1}});
    else
        push_draft(cx, draft::Open{std::nullopt, container::UnorderedList{}});
    if (name == "definition-list" && cx.dictionary && !cx.entry_seen) push_abbreviations_kind(cx);
    convert_each(cx, sim.grammata);
    close(cx);
}

// The classes a literary reading gives the paragraphs of a sim the
// dialektos defines: its name without trailing "-block", then its genoses.
std::vector<std::string> generic_classes(std::string_view name, const Genoses& genoses) {
    while (name.ends_with("-block")) name.remove_suffix(6);
    std::vector<std::string> classes{std::string(name)};
    classes.insert(classes.end(), genoses.begin(), genoses.end());
    return classes;
}

void convert_generic(KoineConverter& cx, const para::SimBlock& sim, std::string_view name) {
    const std::size_t first = cx.drafts.size();
    auto line = [&](const std::vector<EndoNode>& nodes) {
        std::string text = endo_text(cx, nodes);
        if (text.empty()) return;
        push_draft(cx, draft::Paragraph{std::move(text)});
        flush_inline_drafts(cx);
    };
    line(sim.lemma());
    convert_para_nodes(cx, sim.grammata);
    line(sim.hypograph());
    // A stage direction is one on every reading; the other sims' classes are
    // the literary reading's.
    if (!(cx.literary || name == "stage-direction-block") || !cx.sims().contains(sim.sim)) return;
    const std::vector<std::string> classes = generic_classes(name, sim.genoses());
    std::vector<DraftBlock> classed;
    classed.reserve(cx.drafts.size() - first);
    for (std::size_t i = first; i < cx.drafts.size(); ++i) {
        const bool paragraph = std::holds_alternative<draft::Paragraph>(cx.drafts[i]);
        classed.push_back(std::move(cx.drafts[i]));
        if (paragraph) classed.push_back(draft::Classes{classes});
    }
    cx.drafts.resize(first);
    for (DraftBlock& d : classed) cx.drafts.push_back(std::move(d));
}

void convert_block_sim(KoineConverter& cx, const para::SimBlock& sim) {
    const std::string name = sim_canonical_name(cx.sims(), sim.sim);
    const SimRule rule = rule_of(cx, name);
    switch (rule.rule) {
        case Rule::Drop:
            return;
        case Rule::Section:
            return convert_section(cx, sim);
        case Rule::Entry:
            return convert_entry(cx, sim, true);
        case Rule::Sense:
            return convert_entry(cx, sim, false);
        case Rule::Abbreviations:
            return convert_abbreviations(cx, sim);
        case Rule::Table:
            return convert_table_sim(cx, sim);
        case Rule::Speech:
            return convert_speech(cx, sim);
        case Rule::Character:
            return convert_character(cx, sim);
        case Rule::Note:
            push_draft(cx, draft::Open{std::nullopt, container::Note{sim.onym().value_or(""), false, rule.detail}});
            convert_para_nodes(cx, sim.grammata);
            return close(cx);
        case Rule::Quote: {
            push_draft(cx, draft::Open{std::nullopt, container::Blockquote{}});
            convert_para_nodes(cx, sim.grammata);
            push_draft(cx, draft::Close{optional_text(cx, sim.hypograph())});
            return flush_inline_drafts(cx);
        }
        case Rule::List:
            return convert_list(cx, sim, name, rule.detail);
        case Rule::Item:
            push_draft(cx, draft::Open{optional_text(cx, sim.lemma()), container::Item{}});
            convert_para_nodes(cx, sim.grammata);
            return close(cx);
        case Rule::Definition:
            return convert_para_nodes(cx, sim.grammata);
        case Rule::Generic:
            return convert_generic(cx, sim, name);
    }
}

}  // namespace

std::vector<DraftBlock> convert_koine_blocks(const VemraDocument& document, const Dialektos& dialektos, bool literary) {
    KoineConverter cx;
    cx.dialektos = &dialektos;
    cx.literary = literary;
    cx.dictionary = document.dialektos == "dexmira";
    convert_para_nodes(cx, document.blocks);
    return std::move(cx.drafts);
}

void convert_para_nodes(KoineConverter& cx, const std::vector<ParaNode>& blocks) {
    ItemKind open_list = ItemKind::None;
    for (const ParaNode& block : blocks) {
        // Stopped by the user: the model built from what is converted is given up.
        if (interrupt_requested_at_tick()) break;
        const ItemKind kind = item_kind(cx, block);
        if (open_list != ItemKind::None && open_list != kind) {
            push_draft(cx, draft::Close{std::nullopt});
            open_list = ItemKind::None;
        }
        if (kind != ItemKind::None && open_list == ItemKind::None) {
            if (kind == ItemKind::Ordered)
                push_draft(cx, draft::Open{std::nullopt, container::OrderedList{1}});
            else
                push_draft(cx, draft::Open{std::nullopt, container::UnorderedList{}});
            open_list = kind;
        }
        convert_para_node(cx, block);
    }
    if (open_list != ItemKind::None) push_draft(cx, draft::Close{std::nullopt});
}

void convert_para_node(KoineConverter& cx, const ParaNode& block) {
    if (const auto* p = block.node.get_if<para::Paragraph>())
        convert_paragraph(cx, *p);
    else if (const auto* sim = block.node.get_if<para::SimBlock>())
        convert_block_sim(cx, *sim);
    else if (const auto* verse = block.node.get_if<para::StichoiBlock>())
        convert_verse(cx, *verse);
    else if (const auto* group = block.node.get_if<para::Diaphane>())
        convert_para_nodes(cx, group->blocks);
    else if (const auto* verbatim = block.node.get_if<para::Verbatim>())
        convert_verbatim(cx, *verbatim);
    else if (const auto* island = block.node.get_if<para::Englossis>())
        convert_englossis(cx, *island);
}

}  // namespace tolvo
