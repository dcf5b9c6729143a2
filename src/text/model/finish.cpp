// The passes that finish a built model: note callouts, references, full
// texts and character links; and the model's own bookkeeping.
#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "core/interrupt/interrupt.h"
#include "text/model/builder.h"
#include "text/model/derived.h"
#include "text/model/words.h"

namespace tolvo {

namespace {

using K = TextBlockKind;

// Children whose texts stay out of their parent's: inline marks and spans.
bool stands_apart(K kind) {
    return kind == K::Ref || kind == K::Cit || kind == K::Anchor || kind == K::Span || kind == K::Milestone;
}

std::uint32_t checked_size(std::uint64_t size) {
    if (size > UINT32_MAX) throw std::length_error("text model: the texts of one document exceed 4 GiB");
    return static_cast<std::uint32_t>(size);
}

}  // namespace

const BlockExtra& TextBlock::more() const {
    static const BlockExtra none;
    return extra ? *extra : none;
}

BlockExtra& TextBlock::more_mut() {
    if (!extra) extra = std::make_unique<BlockExtra>();
    return *extra;
}

BlockExtra::BlockExtra(const BlockExtra& other)
    : onym(other.onym),
      target(other.target),
      locator(other.locator),
      note_target(other.note_target),
      link_target(other.link_target),
      callouts(other.callouts),
      referrers(other.referrers),
      rare_(other.rare_ ? std::make_unique<BlockRare>(*other.rare_) : nullptr) {}

BlockExtra& BlockExtra::operator=(const BlockExtra& other) {
    if (this != &other) *this = BlockExtra(other);
    return *this;
}

BlockExtra::~BlockExtra() = default;

const BlockRare& BlockExtra::rare() const {
    static const BlockRare none;
    return rare_ ? *rare_ : none;
}

BlockRare& BlockExtra::rare_mut() {
    if (!rare_) rare_ = std::make_unique<BlockRare>();
    return *rare_;
}

TextModel::TextModel() { blocks.emplace_back(); }
TextModel::TextModel(TextModel&&) noexcept = default;
TextModel& TextModel::operator=(TextModel&&) noexcept = default;
TextModel::~TextModel() = default;

TextDerived& TextModel::derived() const {
    if (!derived_) derived_ = std::make_unique<TextDerived>();
    return *derived_;
}

void TextModel::clear_derived() const { derived_.reset(); }

BlockIndex TextModel::push_block(TextBlockKind kind, BlockIndex parent) {
    clear_derived();
    const BlockIndex index = static_cast<BlockIndex>(checked_size(blocks.size()));
    block_mut(parent).children.push_back(index);
    TextBlock& b = blocks.emplace_back();
    b.kind = kind;
    b.parent = parent;
    return index;
}

// Own texts are stored a line feed apart, the way paragraphs join into
// their parent's text, so that a plain document's texts are in place as
// soon as they are read.
void TextModel::set_own_text(BlockIndex b, std::string_view text) {
    if (!store_.empty() && !text.empty()) store_.push_back('\n');
    TextBlock& target = block_mut(b);
    target.own_text = TextRange{checked_size(store_.size()), checked_size(text.size())};
    checked_size(store_.size() + text.size());
    store_.append(text);
}

void resolve_note_callouts(std::vector<TextBlock>& blocks) {
    std::map<std::pair<K, std::string_view>, BlockIndex> notes;
    for (BlockIndex i = 0; i < blocks.size(); ++i) {
        const TextBlock& b = blocks[i];
        if (is_note_kind(b.kind) && !b.has(TextBlock::kCallout) && b.more().onym) notes.try_emplace({b.kind, *b.more().onym}, i);
    }
    for (BlockIndex i = 0; i < blocks.size(); ++i) {
        TextBlock& c = blocks[i];
        if (!is_note_kind(c.kind) || !c.has(TextBlock::kCallout)) continue;
        if (!c.more().onym) {
            c.set(TextBlock::kDangling, true);
            continue;
        }
        const std::string_view id = *c.more().onym;
        std::optional<BlockIndex> found;
        if (!c.has(TextBlock::kKindOpen)) {
            if (auto it = notes.find({c.kind, id}); it != notes.end()) found = it->second;
        } else {
            for (K kind : {K::Footnote, K::Endnote, K::Aside}) {
                if (auto it = notes.find({kind, id}); it != notes.end()) {
                    found = it->second;
                    c.kind = kind;
                    break;
                }
            }
        }
        if (!found) {
            c.set(TextBlock::kDangling, true);
            continue;
        }
        c.more_mut().note_target = *found;
        blocks[*found].more_mut().callouts.push_back(i);
    }
}

std::unordered_map<std::string, BlockIndex> TextModel::resolve_references(std::vector<TextBlock>& blocks) {
    std::unordered_map<std::string, BlockIndex> ids;
    std::unordered_map<std::string, BlockIndex> bibs;
    for (BlockIndex i = 0; i < blocks.size(); ++i) {
        const TextBlock& b = blocks[i];
        if (b.has(TextBlock::kCallout) || (b.kind >= K::Footnote && b.kind <= K::Cit) || !b.more().onym) continue;
        (b.kind == K::Bib ? bibs : ids).try_emplace(*b.more().onym, i);
    }
    for (BlockIndex i = 0; i < blocks.size(); ++i) {
        TextBlock& r = blocks[i];
        const std::unordered_map<std::string, BlockIndex>* map = nullptr;
        std::string key;
        if (r.kind == K::Ref && r.internal == 1) {
            map = &ids;
            if (r.more().target) key = r.more().target->substr(std::min(r.more().target->find_first_not_of('#'), r.more().target->size()));
        } else if (r.kind == K::Cit) {
            map = &bibs;
            key = r.more().target.value_or("");
        } else {
            continue;
        }
        const auto it = map->find(key);
        if (it == map->end()) {
            r.set(TextBlock::kDangling, true);
            continue;
        }
        r.more_mut().link_target = it->second;
        blocks[it->second].more_mut().referrers.push_back(i);
    }
    return ids;
}

// Every block's text is laid out once: lengths from the leaves up, then
// places from the top down, each child's text written inside its parent's,
// so nested blocks cost their text once, not once per level.
void TextModel::finish_texts() {
    clear_derived();
    const std::size_t n = blocks.size();
    std::vector<std::uint64_t> length(n, 0);
    auto title_part = [&](const TextBlock& b) -> std::string_view {
        const std::optional<std::string>& title = b.more().rare().title;
        if (!title || title->empty()) return {};
        if (b.kind == K::UnorderedItem || b.kind == K::OrderedItem || b.kind == K::Paragraph || b.kind == K::Dialogue)
            return {};
        return *title;
    };
    auto label_of = [&](const TextBlock& b) -> std::string_view {
        const std::optional<std::string>& title = b.more().rare().title;
        if ((b.kind == K::UnorderedItem || b.kind == K::OrderedItem) && title && !title->empty()) return *title;
        return {};
    };
    auto attribution_of = [&](const TextBlock& b) -> std::string_view {
        const std::optional<std::string>& a = b.more().rare().attribution;
        return a ? std::string_view(*a) : std::string_view();
    };
    auto child_counts = [&](BlockIndex c) { return !stands_apart(blocks[c].kind) && length[c] > 0; };
    // One part of its own for the child texts joined: a paragraph of sentence
    // blocks (with a blank) and a verse (with a blank line).
    auto grouped = [&](const TextBlock& b) -> std::optional<std::string_view> {
        if (b.kind == K::Verse) return std::string_view("\n\n");
        if (b.kind != K::Paragraph || b.children.empty()) return std::nullopt;
        for (BlockIndex c : b.children)
            if (blocks[c].kind != K::Sentence) return std::nullopt;
        return std::string_view(" ");
    };
    // A stop the user asks for leaves the blocks as they were: nothing is written to them before
    // the last loop.
    InterruptTicker ticker;
    for (std::size_t i = n; i-- > 0;) {
        if (ticker.tick()) return;
        const TextBlock& b = blocks[i];
        std::uint64_t parts = 0, total = 0;
        auto add = [&](std::uint64_t size) { total += size; ++parts; };
        if (const std::string_view t = title_part(b); !t.empty()) add(t.size());
        if (b.own_text.size > 0) add(b.own_text.size);
        std::uint64_t group = 0, members = 0;
        const std::optional<std::string_view> joiner = grouped(b);
        for (BlockIndex c : b.children) {
            if (!child_counts(c)) continue;
            if (joiner) {
                group += length[c] + (members > 0 ? joiner->size() : 0);
                ++members;
            } else {
                add(length[c]);
            }
        }
        if (members > 0) add(group);
        if (const std::string_view a = attribution_of(b); !a.empty()) add(a.size());
        std::uint64_t joined = total + (parts > 0 ? parts - 1 : 0);
        if (const std::string_view label = label_of(b); !label.empty()) joined = label.size() + (joined > 0 ? 2 + joined : 0);
        length[i] = joined;
    }
    std::vector<std::uint64_t> place(n, 0);
    std::uint64_t size = 0;
    // A block whose parent does not take its text in starts a region of its own.
    for (std::size_t i = 0; i < n; ++i) {
        const TextBlock& b = blocks[i];
        const bool inside = b.has_parent() && child_counts(static_cast<BlockIndex>(i));
        if (!inside) {
            place[i] = size;
            size += length[i];
        }
    }
    checked_size(size);
    // Each block's pieces at its place: written into `out`, or, without it,
    // compared with the store, which for a document of paragraphs already
    // holds every text in place (own texts are stored one line apart).
    std::vector<std::uint32_t> own_place(n, 0);
    bool stopped = false;
    auto lay_out = [&](std::string* out) -> bool {
        for (std::size_t i = 0; i < n; ++i) {
            if (ticker.tick()) {
                stopped = true;
                return false;
            }
            const TextBlock& b = blocks[i];
            std::uint64_t at = place[i];
            auto put = [&](std::string_view piece) {
                if (out) std::memcpy(out->data() + at, piece.data(), piece.size());
                else if (at + piece.size() > store_.size() || store_.compare(at, piece.size(), piece) != 0) return false;
                at += piece.size();
                return true;
            };
            bool first = true;
            auto separate = [&] {
                const bool ok = first || put("\n");
                first = false;
                return ok;
            };
            if (const std::string_view label = label_of(b); !label.empty()) {
                if (!put(label) || (length[i] > label.size() && !put(": "))) return false;
            }
            if (const std::string_view t = title_part(b); !t.empty()) {
                if (!separate() || !put(t)) return false;
            }
            const std::string_view own = own_text(static_cast<BlockIndex>(i));
            if (!own.empty()) {
                if (!separate()) return false;
                own_place[i] = static_cast<std::uint32_t>(at);
                if (!put(own)) return false;
            } else {
                own_place[i] = static_cast<std::uint32_t>(at);
            }
            const std::optional<std::string_view> joiner = grouped(b);
            bool group_open = false;
            for (BlockIndex c : b.children) {
                if (!child_counts(c)) continue;
                if (!joiner || !group_open) {
                    if (!separate()) return false;
                } else if (!put(*joiner)) {
                    return false;
                }
                group_open = true;
                place[c] = at;
                at += length[c];
            }
            if (const std::string_view a = attribution_of(b); !a.empty()) {
                if (!separate() || !put(a)) return false;
            }
        }
        return true;
    };
    if (!lay_out(nullptr) && !stopped) {
        std::string out(size, '\0');
        lay_out(&out);
        if (stopped) return;
        store_ = std::move(out);
    }
    if (stopped) return;
    for (std::size_t i = 0; i < n; ++i) {
        TextBlock& b = blocks[i];
        b.own_text = TextRange{own_place[i], b.own_text.size};
        b.text = TextRange{static_cast<std::uint32_t>(place[i]), static_cast<std::uint32_t>(length[i])};
    }
}

namespace {

// The links of one kind of named block (characters or places) rebuilt from
// the first attribute of `key` on blocks and on sentence and token nodes.
struct NamedLinks {
    TextBlockKind kind;
    std::string_view key;
    std::optional<BlockIndex> BlockRare::*field;
    std::unordered_map<NodeId, BlockIndex> TextModel::*nodes;
};

void relink_named(TextModel& model, const NamedLinks& links) {
    model.clear_derived();
    std::vector<TextBlock>& blocks = model.blocks;
    std::unordered_map<std::string_view, BlockIndex> named;
    for (BlockIndex i = 0; i < blocks.size(); ++i)
        if (blocks[i].kind == links.kind && blocks[i].more().onym) named.try_emplace(*blocks[i].more().onym, i);
    for (TextBlock& b : blocks)
        if (b.kind == links.kind && b.extra && b.extra->has_rare()) b.extra->rare_mut().mentioned_by.clear();
    auto first_of = [&](const AttrList& attrs) -> const std::string* {
        for (const auto& [name, value] : attrs)
            if (name == links.key) return &value;
        return nullptr;
    };
    for (BlockIndex i = 0; i < blocks.size(); ++i) {
        TextBlock& b = blocks[i];
        if (b.kind == links.kind || !b.extra || !b.extra->has_rare()) continue;
        BlockRare& rare = b.extra->rare_mut();
        (rare.*links.field).reset();
        const std::string* who = first_of(rare.attrs);
        if (!who) continue;
        const auto it = named.find(*who);
        if (it == named.end()) continue;
        rare.*links.field = it->second;
        blocks[it->second].more_mut().rare_mut().mentioned_by.push_back(i);
    }
    std::unordered_map<NodeId, BlockIndex>& nodes = model.*links.nodes;
    nodes.clear();
    std::vector<std::pair<NodeId, BlockIndex>> pairs;
    for (const auto& [node, props] : model.node_props) {
        const std::string* who = first_of(props);
        if (!who) continue;
        if (const auto it = named.find(*who); it != named.end()) pairs.emplace_back(node, it->second);
    }
    std::sort(pairs.begin(), pairs.end());
    for (const auto& [node, target] : pairs) {
        nodes.emplace(node, target);
        blocks[target].more_mut().rare_mut().mentioned_by.push_back(node);
    }
}

}  // namespace

void TextModel::relink_cast() {
    relink_named(*this, NamedLinks{K::Character, "prosopon", &BlockRare::character, &TextModel::node_characters});
}

void TextModel::relink_places() {
    relink_named(*this, NamedLinks{K::Place, "chora", &BlockRare::place, &TextModel::node_places});
}

}  // namespace tolvo
