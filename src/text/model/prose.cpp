// Which blocks carry running prose, and the order in which they are read:
// each note's prose right after the prose that calls it.
#include <algorithm>
#include <map>

#include "text/model/model.h"
#include "text/model/words.h"

namespace tolvo {

namespace {

using K = TextBlockKind;

}  // namespace

bool TextModel::is_note(BlockIndex b) const {
    const TextBlock& block = this->block(b);
    return is_note_kind(block.kind) && !block.has(TextBlock::kCallout);
}

bool TextModel::is_titled(BlockIndex b) const {
    const TextBlock& block = this->block(b);
    if (block.kind == K::Section) return block.more().rare().title && !block.more().rare().title->empty();
    if (block.kind == K::Root) return meta.title && !meta.title->empty();
    return false;
}

bool TextModel::is_prose(BlockIndex b) const {
    const TextBlock& block = this->block(b);
    const bool has_text = block.text.size > 0;
    switch (block.kind) {
        case K::Paragraph:
            if (!has_text) return false;
            for (BlockIndex c : block.children)
                if (this->block(c).kind == K::Sentence && !this->block(c).has(TextBlock::kDerived)) return false;
            return true;
        case K::UnorderedItem:
        case K::OrderedItem:
        case K::Stichos:
        case K::DialogueLine:
        case K::Dialogue: return has_text;
        case K::Sentence: return has_text && !block.has(TextBlock::kDerived);
        case K::Footnote:
        case K::Endnote:
        case K::Aside: return has_text && !block.has(TextBlock::kCallout) && !children_have_prose(b);
        default: return false;
    }
}

// Iterative: a note body may hold deeply nested containers.
bool TextModel::children_have_prose(BlockIndex b) const {
    std::vector<BlockIndex> stack(block(b).children.rbegin(), block(b).children.rend());
    while (!stack.empty()) {
        const BlockIndex c = stack.back();
        stack.pop_back();
        if (is_prose(c)) return true;
        const std::vector<BlockIndex>& kids = block(c).children;
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return false;
}

bool TextModel::has_tier(BlockIndex b) const {
    if (!tiered || b >= blocks.size()) return false;
    if (!is_prose(b) && !is_titled(b)) return false;
    if (!notes_omitted) return true;
    for (BlockIndex at = b; at != kNoBlock; at = block(at).parent)
        if (is_note(at)) return false;
    return true;
}

std::string_view TextModel::tier_text(BlockIndex b) const {
    const TextBlock& block = this->block(b);
    if (block.kind == K::Section && is_titled(b)) return *block.more().rare().title;
    if (block.kind == K::Root && is_titled(b)) return *meta.title;
    return text(b);
}

std::vector<BlockIndex> TextModel::prose_order() const {
    // The nearest note of each block, computed top-down (parents come first).
    std::vector<BlockIndex> nearest_note(blocks.size(), kNoBlock);
    std::vector<BlockIndex> main;
    std::map<BlockIndex, std::vector<BlockIndex>> by_note;
    for (BlockIndex i = 0; i < blocks.size(); ++i) {
        const TextBlock& b = blocks[i];
        nearest_note[i] = is_note(i) ? i : (b.has_parent() ? nearest_note[b.parent] : kNoBlock);
        if (!is_prose(i)) continue;
        if (nearest_note[i] == kNoBlock) main.push_back(i);
        else by_note[nearest_note[i]].push_back(i);
    }
    if (notes_omitted || by_note.empty()) return main;
    std::map<BlockIndex, std::vector<BlockIndex>> anchored;
    std::vector<BlockIndex> unanchored;
    for (const auto& [note, list] : by_note) {
        const TextBlock& n = blocks[note];
        std::optional<BlockIndex> anchor;
        if (n.kind != K::Endnote && !n.more().callouts.empty()) {
            for (BlockIndex at = n.more().callouts.front(); at != kNoBlock; at = blocks[at].parent) {
                if (is_prose(at)) {
                    anchor = at;
                    break;
                }
            }
        }
        if (anchor) anchored[*anchor].push_back(note);
        else unanchored.push_back(note);
    }
    std::vector<BlockIndex> out;
    std::map<BlockIndex, bool> emitted;
    // Emits a list, each block followed by the notes anchored at it; a work
    // stack stands in for the recursion into notes.
    auto place_with_notes = [&](const std::vector<BlockIndex>& list) {
        std::vector<std::pair<const std::vector<BlockIndex>*, std::size_t>> work{{&list, 0}};
        while (!work.empty()) {
            auto& [items, next] = work.back();
            if (next == items->size()) {
                work.pop_back();
                continue;
            }
            const BlockIndex b = (*items)[next++];
            out.push_back(b);
            const auto it = anchored.find(b);
            if (it == anchored.end()) continue;
            // Pushed in reverse so that the first anchored note is emitted first.
            std::vector<const std::vector<BlockIndex>*> lists;
            for (BlockIndex note : it->second) {
                if (emitted[note]) continue;
                emitted[note] = true;
                lists.push_back(&by_note[note]);
            }
            for (auto l = lists.rbegin(); l != lists.rend(); ++l) work.emplace_back(*l, 0);
        }
    };
    place_with_notes(main);
    for (BlockIndex note : unanchored) {
        if (emitted[note]) continue;
        emitted[note] = true;
        place_with_notes(by_note[note]);
    }
    for (auto& [note, list] : by_note) {
        if (emitted[note]) continue;
        emitted[note] = true;
        place_with_notes(list);
    }
    return out;
}

std::vector<BlockIndex> TextModel::tiered_blocks() const {
    std::vector<BlockIndex> titled;
    for (BlockIndex i = 0; i < blocks.size(); ++i)
        if (is_titled(i)) titled.push_back(i);
    std::vector<BlockIndex> out;
    std::size_t next = 0;
    for (BlockIndex b : prose_order()) {
        while (next < titled.size() && titled[next] < b) out.push_back(titled[next++]);
        out.push_back(b);
    }
    while (next < titled.size()) out.push_back(titled[next++]);
    return out;
}

}  // namespace tolvo
