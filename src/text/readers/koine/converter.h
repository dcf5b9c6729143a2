// The conversion of one vemra document into text-model drafts: the context
// every rule shares, and the walks over blocks, inline nodes and tables.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/dialektos/dialektos.h"
#include "libs/vemra/dialektos/source.h"
#include "libs/vemra/model/document.h"
#include "text/model/records.h"

namespace tolvo {

using SimTable = std::map<std::string, vemra::Sim>;

// The body of an inline note, emitted after the block that held the note.
struct PendingNote {
    std::string label;
    std::uint8_t note_kind = 0;  // 0 footnote, 1 endnote
    std::string text;
};

struct KoineConverter {
    const vemra::Dialektos* dialektos = nullptr;
    std::vector<DraftBlock> drafts;
    // Inline records of the text being converted: callouts, index marks,
    // refs, anchors, cits, spans, milestones, hidden spans, words and
    // sentences, emitted right after the block's own draft.
    std::vector<DraftBlock> pending_inline;
    std::vector<std::size_t> span_stack;  // open spans in pending_inline, innermost last
    AttrList pending_attributes;          // met outside any span; the next paragraph takes them
    std::vector<PendingNote> pending_notes;
    std::uint32_t note_counter = 0;
    bool literary = false;
    bool dictionary = false;
    bool entry_seen = false;
    // Sentence groups open around the text being converted: a group inside
    // one that carries no sigil is a word the reader gave.
    std::uint32_t sentence_depth = 0;
    std::uint8_t section_depth = 0;
    // refmira, resolved at the first island that names it (none when that failed).
    std::optional<std::optional<vemra::Dialektos>> refmira;

    const SimTable& sims() const { return dialektos->sims; }
};

// --- shared helpers --------------------------------------------------------
// The embedded standard dialektoi alone, for names an imported text gives:
// such a name must never make the reader open files of the working folder.
const vemra::DialektosSource& embedded_dialektoi();

std::string endo_plain_text(const std::vector<vemra::EndoNode>& nodes);
std::string para_plain_text(const vemra::ParaNode& node);
// White-space runs become one blank; no blank at the start or after a blank.
void push_collapsed_text(std::string& buffer, std::string_view text);
bool is_rule_line(std::string_view text);
bool is_editorial_sigil(std::string_view text);
// The sim's canonical name, or the name itself when the table lacks it.
std::string sim_canonical_name(const SimTable& sims, std::string_view name);

struct DictionaryField {
    std::string_view label;
    std::optional<std::string_view> attribute;
};
std::optional<DictionaryField> dictionary_field_label(std::string_view sim_name);

void push_draft(KoineConverter& cx, DraftBlock draft);
void flush_inline_drafts(KoineConverter& cx);
// The pending inline records alone: the notes wait for the block's end.
void flush_inline_records(KoineConverter& cx);

// A bibliography entry of a block sim whose lemma is its key; none for
// other blocks and for a blank key.
std::optional<DraftBlock> bib_entry_draft(const vemra::ParaNode& node,
                                          const std::map<std::string, vemra::Vocabulary>& vocabularies);

// --- walks ---------------------------------------------------------------
std::vector<DraftBlock> convert_koine_blocks(const vemra::VemraDocument& document, const vemra::Dialektos& dialektos,
                                             bool literary);
void convert_para_nodes(KoineConverter& cx, const std::vector<vemra::ParaNode>& blocks);
void convert_para_node(KoineConverter& cx, const vemra::ParaNode& block);

void convert_endo_nodes(KoineConverter& cx, std::span<const vemra::EndoNode> nodes, std::string& out);
// The nodes converted into a fresh text, trailing white space removed.
std::string endo_text(KoineConverter& cx, std::span<const vemra::EndoNode> nodes);

void convert_table_sim(KoineConverter& cx, const vemra::para::SimBlock& table);
void convert_pipe_table(KoineConverter& cx, const vemra::para::StichoiBlock& table);

}  // namespace tolvo
