// Paragraph records into drafts: a list level stays open across the items
// of its list; anything else at its depth closes it.
#include <algorithm>

#include "core/text/white_space.h"
#include "text/readers/hwpx/blocks.h"

namespace tolvo::hwp {

namespace {

void close_all(BlockEmitter& emitter) {
    while (!emitter.list_stack.empty()) close_list_level(emitter);
}

DraftBlock callout(piece::NoteRef& ref, std::optional<std::uint32_t> at) {
    return draft::Callout{static_cast<std::uint8_t>(ref.endnote ? 1 : 0), false, at, std::move(ref.label)};
}

void emit_list_item(BlockEmitter& emitter, const ParaStyle& style, std::string_view text) {
    // A depth, not a level: 256 for the deepest level, so never a byte.
    const std::size_t depth = std::size_t{style.level} + 1;
    std::vector<HwpListLevel>& stack = emitter.list_stack;
    while (stack.size() > depth) close_list_level(emitter);
    if (stack.size() == depth && (stack.back().head_kind != style.head_kind || stack.back().list_id != style.list_id))
        close_list_level(emitter);
    while (stack.size() < depth) {
        if (!stack.empty() && !stack.back().item_open) {
            emitter.blocks.emplace_back(draft::Open{std::nullopt, container::Item{}});
            stack.back().item_open = true;
        }
        if (style.head_kind == 2) {
            std::uint64_t start = 1;
            if (emitter.header != nullptr) {
                const auto found = emitter.header->numbering_starts.find(style.list_id);
                if (found != emitter.header->numbering_starts.end()) start = found->second;
            }
            emitter.blocks.emplace_back(draft::Open{std::nullopt, container::OrderedList{start}});
        } else {
            emitter.blocks.emplace_back(draft::Open{std::nullopt, container::UnorderedList{}});
        }
        stack.push_back(HwpListLevel{style.list_id, style.head_kind, false});
    }
    if (stack.back().item_open) emitter.blocks.emplace_back(draft::Close{});
    emitter.blocks.emplace_back(draft::Open{std::nullopt, container::Item{}});
    stack.back().item_open = true;
    if (!text.empty()) emitter.blocks.emplace_back(draft::Text{std::string(text)});
}

}  // namespace

bool TableBudget::spend(std::uint64_t n) {
    if (n > left) {
        left = 0;
        return false;
    }
    left -= n;
    return true;
}

void close_list_level(BlockEmitter& emitter) {
    if (emitter.list_stack.empty()) return;
    const bool item_open = emitter.list_stack.back().item_open;
    emitter.list_stack.pop_back();
    if (item_open) emitter.blocks.emplace_back(draft::Close{});
    emitter.blocks.emplace_back(draft::Close{});
}

void emit_pieces(BlockEmitter& emitter, std::vector<HwpPiece>& pieces) {
    for (HwpPiece& item : pieces) {
        if (auto* ref = std::get_if<piece::NoteRef>(&item)) {
            emitter.blocks.push_back(callout(*ref, ref->offset));
        } else if (auto* link = std::get_if<piece::Link>(&item)) {
            std::optional<std::string> text;
            if (!link->text.empty()) text = std::move(link->text);
            emitter.blocks.emplace_back(draft::Ref{static_cast<std::uint8_t>(link->internal ? 1 : 0), std::move(text),
                                                   std::move(link->target)});
        } else if (auto* mark = std::get_if<piece::Bookmark>(&item)) {
            emitter.blocks.emplace_back(draft::Anchor{std::move(mark->name)});
        } else if (auto* table = std::get_if<piece::Table>(&item)) {
            emitter.blocks.emplace_back(draft::Table{std::move(table->caption), std::move(table->header), std::move(table->rows)});
            for (piece::NoteRef& ref : table->cell_notes) emitter.blocks.push_back(callout(ref, std::nullopt));
        }
    }
}

void take_note_refs(std::vector<HwpPiece>& pieces, std::vector<piece::NoteRef>& out) {
    for (HwpPiece& item : pieces) {
        if (auto* ref = std::get_if<piece::NoteRef>(&item)) out.push_back(std::move(*ref));
        else if (auto* table = std::get_if<piece::Table>(&item))
            for (piece::NoteRef& inner : table->cell_notes) out.push_back(std::move(inner));
    }
}

void emit_note(BlockEmitter& emitter, const HwpNote& note, std::vector<DraftBlock> body) {
    const std::uint8_t kind = note.endnote ? 1 : 0;
    emitter.blocks.emplace_back(draft::Open{std::nullopt, container::Note{note.label, false, kind}});
    for (DraftBlock& block : body) emitter.blocks.push_back(std::move(block));
    emitter.blocks.emplace_back(draft::Close{});
}

void emit_block(BlockEmitter& emitter, HwpBlock block) {
    if (!block.pieces.empty() && std::holds_alternative<piece::Table>(block.pieces.front())) {
        close_all(emitter);
        block.pieces.resize(1);
        emit_pieces(emitter, block.pieces);
        return;
    }
    const std::string_view text = trim_white_space(block.text);
    // Note markers were placed in the untrimmed text: move them with its start and keep them
    // inside what is left (a marker after a trailing blank stands at the end).
    const std::size_t lead = static_cast<std::size_t>(text.data() - block.text.data());
    for (HwpPiece& item : block.pieces) {
        auto* ref = std::get_if<piece::NoteRef>(&item);
        if (ref == nullptr) continue;
        const std::size_t shifted = ref->offset - std::min<std::size_t>(ref->offset, lead);
        ref->offset = static_cast<std::uint32_t>(std::min(shifted, text.size()));
    }
    const ParaStyle& style = block.style;
    if (style.head_kind == 1) {
        close_all(emitter);
        if (!text.empty()) {
            const std::uint8_t level = style.level == 255 ? 255 : static_cast<std::uint8_t>(style.level + 1);
            emitter.blocks.emplace_back(draft::Heading{level, std::string(text)});
        }
    } else if (style.head_kind == 2 || style.head_kind == 3) {
        emit_list_item(emitter, style, text);
    } else {
        close_all(emitter);
        if (!text.empty() || holds_item<piece::NoteRef>(block.pieces)) emitter.blocks.emplace_back(draft::Paragraph{std::string(text)});
    }
    emit_pieces(emitter, block.pieces);
}

}  // namespace tolvo::hwp
