// The blocks that hold no other blocks: paragraphs and headings, verse,
// verbatim blocks and islands of another dialektos.
#include <algorithm>
#include <array>
#include <charconv>

#include "core/text/white_space.h"
#include "libs/vemra/dialektos/resolve.h"
#include "text/readers/koine/converter.h"
#include "text/readers/koine/blocks.h"

namespace tolvo {

using namespace vemra;

namespace {

// "heading-" and a level of 1 to 6: an optional "+" and decimal digits
// whose value fits in a byte.
std::optional<std::uint8_t> heading_level(std::string_view name) {
    constexpr std::string_view kPrefix = "heading-";
    if (!name.starts_with(kPrefix)) return std::nullopt;
    std::string_view digits = name.substr(kPrefix.size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint8_t level = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), level);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (level < 1 || level > 6) return std::nullopt;
    return level;
}

// The one sim a line holds beside blanks and the callouts of the notes that
// follow it; none when it holds anything else.
const endo::SimSpan* only_sim(const Stichos& line) {
    const endo::SimSpan* only = nullptr;
    for (const EndoNode& node : line) {
        if (const auto* text = node.node.get_if<endo::Text>(); text && trim_white_space(text->text).empty()) continue;
        if (node.node.holds_alternative<endo::Deixis>()) continue;
        const auto* sim = node.node.get_if<endo::SimSpan>();
        if (sim == nullptr || only != nullptr) return nullptr;
        only = sim;
    }
    return only;
}

// A line that is a stage direction alone, as a speech in verse holds them
// between its lines: no line of verse, but a stage direction in its place.
const endo::SimSpan* stage_line(const KoineConverter& cx, const Stichos& line) {
    const endo::SimSpan* sim = only_sim(line);
    return sim != nullptr && sim_canonical_name(cx.sims(), sim->sim) == "stage-direction" ? sim : nullptr;
}

// A line that is a paragraph of prose alone, as a speech in verse holds them
// between its lines: no line of verse, but a paragraph in its place.
const endo::SimSpan* prose_line(const KoineConverter& cx, const Stichos& line) {
    const endo::SimSpan* sim = only_sim(line);
    if (sim == nullptr || sim->genoses.size() != 1 || sim->genoses.front() != "p") return nullptr;
    const std::string name = sim_canonical_name(cx.sims(), sim->sim);
    return name == "annotation" || name == "phrase" ? sim : nullptr;
}

// The text of a line that stands as a paragraph: the content of its sim, and
// the callouts of the notes that follow it.
std::string paragraph_line_text(KoineConverter& cx, const Stichos& line, const endo::SimSpan& sim) {
    std::string out;
    for (const EndoNode& node : line) {
        if (node.node.get_if<endo::SimSpan>() == &sim)
            convert_endo_nodes(cx, sim.grammata, out);
        else
            convert_endo_nodes(cx, std::span(&node, 1), out);
    }
    out.resize(trim_trailing_white_space(out).size());
    return out;
}

// A line that holds a note's callout is a line of the verse even when it
// shows no text, as editions mark a lost line with a note alone.
bool holds_callout(const Stichos& line) {
    return std::any_of(line.begin(), line.end(),
                       [](const EndoNode& node) { return node.node.holds_alternative<endo::Deixis>(); });
}

}  // namespace

void convert_paragraph(KoineConverter& cx, const para::Paragraph& paragraph) {
    if (paragraph.content.size() == 1) {
        if (const auto* sim = paragraph.content.front().node.get_if<endo::SimSpan>()) {
            const std::string name = sim_canonical_name(cx.sims(), sim->sim);
            if (std::optional<std::uint8_t> level = heading_level(name)) {
                push_draft(cx, draft::Heading{*level, endo_text(cx, sim->grammata)});
                if (sim->onym) push_draft(cx, draft::Id{*sim->onym});
                // What a heading carries beside its title (an Org task keyword and tags).
                if (!sim->genoses.empty()) push_draft(cx, draft::Classes{sim->genoses});
                flush_inline_drafts(cx);
                return;
            }
            if (cx.literary && name == "dramatis-persona") {
                push_draft(cx, draft::Character{sim->onym, endo_text(cx, sim->grammata), "", sim->genoses});
                flush_inline_drafts(cx);
                return;
            }
            if (cx.literary && name == "dialogue-line") {
                std::string text = endo_text(cx, sim->grammata);
                AttrList attrs;
                for (auto& attr : std::exchange(cx.pending_attributes, {}))
                    if (!attr.first.empty()) attrs.push_back(std::move(attr));
                push_draft(cx, draft::DialogueLine{std::move(text), sim->genoses, std::move(attrs)});
                flush_inline_drafts(cx);
                return;
            }
        }
    }
    std::string text = endo_text(cx, paragraph.content);
    if (text.empty()) {
        for (DraftBlock& record : cx.pending_inline)
            if (auto* milestone = std::get_if<draft::Milestone>(&record)) milestone->at = kAtEnd;
    }
    push_draft(cx, draft::Paragraph{std::move(text)});
    if (cx.literary && !cx.pending_attributes.empty())
        push_draft(cx, draft::Attrs{std::exchange(cx.pending_attributes, {})});
    flush_inline_drafts(cx);
}

void convert_verse(KoineConverter& cx, const para::StichoiBlock& verse) {
    const std::string name = verse.sim ? sim_canonical_name(cx.sims(), *verse.sim) : "stichoi";
    if (name == "table") {
        convert_pipe_table(cx, verse);
        return;
    }
    auto optional_text = [&](const std::vector<EndoNode>& nodes) {
        std::string text = endo_text(cx, nodes);
        return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
    };
    std::optional<std::string> title = optional_text(verse.lemma);
    std::optional<std::string> attribution = optional_text(verse.hypograph);
    // The speaker of a speech in verse names its paragraphs too.
    const std::optional<std::string> speaker = name == "verse-dialogue" ? title : std::nullopt;
    // The verse's own records (of its title) stay with the verse; each line's
    // follow that line, so that a verse mark inside a line cites from there.
    push_draft(cx, draft::Verse{std::move(title), std::move(attribution), {}, {}});
    flush_inline_records(cx);
    for (const Strophe& strophe : verse.strophes) {
        push_draft(cx, draft::Strophe{});
        for (const Stichos& line : strophe) {
            if (const endo::SimSpan* prose = prose_line(cx, line)) {
                push_draft(cx, draft::VerseLine{paragraph_line_text(cx, line, *prose), "", true, false, speaker});
            } else if (const endo::SimSpan* stage = stage_line(cx, line)) {
                push_draft(cx, draft::VerseLine{paragraph_line_text(cx, line, *stage), "stage-direction", true, false,
                                                speaker});
            } else {
                push_draft(cx, draft::VerseLine{endo_text(cx, line), "", false, holds_callout(line)});
            }
            flush_inline_records(cx);
        }
    }
    flush_inline_drafts(cx);
}

void convert_verbatim(KoineConverter& cx, const para::Verbatim& verbatim) {
    std::string_view text = verbatim.text;
    while (text.starts_with('\n')) text.remove_prefix(1);
    while (text.ends_with('\n')) text.remove_suffix(1);
    push_draft(cx, draft::Verbatim{verbatim.genoses.empty() ? std::nullopt : std::optional(verbatim.genoses.front()),
                                   std::string(text)});
}

void convert_englossis(KoineConverter& cx, const para::Englossis& island) {
    if (island.dialektos == "refmira") {
        if (!cx.refmira) {
            std::expected<Dialektos, VemraError> resolved = resolve_dialektos_in(embedded_dialektoi(), "refmira");
            cx.refmira = resolved ? std::optional(std::move(*resolved)) : std::nullopt;
        }
        if (const std::optional<Dialektos>& refmira = *cx.refmira) {
            for (const ParaNode& block : island.blocks)
                if (std::optional<DraftBlock> entry = bib_entry_draft(block, refmira->vocabularies))
                    push_draft(cx, std::move(*entry));
            return;
        }
    }
    std::string text;
    for (std::size_t i = 0; i < island.blocks.size(); ++i) {
        if (i > 0) text += "\n\n";
        text += para_plain_text(island.blocks[i]);
    }
    push_draft(cx, draft::Verbatim{island.dialektos, std::move(text)});
}

}  // namespace tolvo
