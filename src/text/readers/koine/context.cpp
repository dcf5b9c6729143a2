// Pushing drafts, emitting what a block's text left pending, and the one
// bibliography entry a block sim makes.
#include <utility>

#include "core/text/white_space.h"
#include "text/readers/koine/converter.h"

namespace tolvo {

using namespace vemra;

void push_draft(KoineConverter& cx, DraftBlock draft) { cx.drafts.push_back(std::move(draft)); }

void flush_inline_records(KoineConverter& cx) {
    std::vector<DraftBlock> records = std::exchange(cx.pending_inline, {});
    for (DraftBlock& record : records) push_draft(cx, std::move(record));
}

void flush_inline_drafts(KoineConverter& cx) {
    flush_inline_records(cx);
    std::vector<PendingNote> notes = std::exchange(cx.pending_notes, {});
    for (PendingNote& note : notes) {
        push_draft(cx, draft::Open{std::nullopt, container::Note{std::move(note.label), false, note.note_kind}});
        push_draft(cx, draft::Paragraph{std::move(note.text)});
        push_draft(cx, draft::Close{std::nullopt});
    }
}

std::optional<DraftBlock> bib_entry_draft(const ParaNode& node, const std::map<std::string, Vocabulary>& vocabularies) {
    const auto* sim = node.node.get_if<para::SimBlock>();
    if (sim == nullptr) return std::nullopt;
    std::string key = endo_plain_text(sim->lemma());
    if (trim_white_space(key).empty()) return std::nullopt;
    auto resolved = [&](std::string_view table, const std::string& text) {
        const auto found = vocabularies.find(std::string(table));
        return found == vocabularies.end() ? text : resolve_alias(found->second, text);
    };
    draft::Bib entry;
    entry.key = std::move(key);
    if (!sim->genoses().empty()) entry.genus = resolved("genera", sim->genoses().front());
    for (const ParaNode& child : sim->grammata) {
        const auto* field = child.node.get_if<para::SimBlock>();
        if (field == nullptr) continue;
        std::string value;
        for (std::size_t i = 0; i < field->grammata.size(); ++i) {
            if (i > 0) value += ' ';
            value += para_plain_text(field->grammata[i]);
        }
        entry.fields.emplace_back(resolved("campi", endo_plain_text(field->lemma())), std::move(value));
    }
    return entry;
}

}  // namespace tolvo
