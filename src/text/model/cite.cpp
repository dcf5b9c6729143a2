// Citations by milestones or heading paths, and the addresses of blocks.
#include <algorithm>
#include <unordered_set>

#include "text/model/derived.h"
#include "text/model/model.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo {

namespace {

using K = TextBlockKind;

const std::string* first_attr(const AttrList& attrs, std::string_view name) {
    for (const auto& [n, v] : attrs)
        if (n == name) return &v;
    return nullptr;
}

// The nearest ancestor of a span or milestone that is neither.
BlockIndex inline_host(const TextModel& model, BlockIndex b) {
    BlockIndex at = b;
    while (model.block(at).has_parent() &&
           (model.block(at).kind == K::Span || model.block(at).kind == K::Milestone))
        at = model.block(at).parent;
    return at;
}

const CiteIndex& cite_index(const TextModel& model) {
    TextDerived& cache = model.derived();
    if (cache.cite_index) return *cache.cite_index;
    CiteIndex index;
    std::optional<std::string> wanted = model.cite_scheme;
    for (BlockIndex i = 0; i < model.blocks.size(); ++i) {
        const TextBlock& b = model.blocks[i];
        if (b.kind != K::Milestone || !b.extra || b.extra->rare().attrs.empty()) continue;
        const std::string* scheme = first_attr(b.extra->rare().attrs, "scheme");
        if (!scheme) continue;
        if (!wanted) wanted = *scheme;
        if (*scheme != *wanted) continue;
        const std::uint32_t offset = b.extra->rare().range ? b.extra->rare().range->first : 0;
        index.milestones.emplace_back(inline_host(model, i), offset, i);
    }
    for (const auto& [host, offset, scheme] : model.cite_ends)
        if (wanted && scheme == *wanted) index.milestones.emplace_back(host, offset, kNoBlock);
    // A verse that ends where the next begins: the end comes first, so that
    // what follows cites the verse that begins there.
    std::stable_sort(index.milestones.begin(), index.milestones.end(), [](const auto& x, const auto& y) {
        if (std::get<0>(x) != std::get<0>(y)) return std::get<0>(x) < std::get<0>(y);
        if (std::get<1>(x) != std::get<1>(y)) return std::get<1>(x) < std::get<1>(y);
        return std::get<2>(x) == kNoBlock && std::get<2>(y) != kNoBlock;
    });
    for (BlockIndex b : model.prose_order()) index.prose_blocks.insert(b);
    for (BlockIndex i = 0; i < model.blocks.size(); ++i) {
        const TextBlock& b = model.blocks[i];
        if (b.has(TextBlock::kCallout) && b.more().note_target) index.callout_of.try_emplace(*b.more().note_target, i);
    }
    cache.cite_index = std::move(index);
    return *cache.cite_index;
}

std::optional<std::string> milestone_value(const TextModel& model, BlockIndex m) {
    if (m == kNoBlock) return std::nullopt;
    if (const std::string* value = first_attr(model.block(m).more().rare().attrs, "value")) return *value;
    return std::nullopt;
}

bool is_below(const TextModel& model, BlockIndex b, BlockIndex ancestor) {
    for (BlockIndex at = b; at != kNoBlock; at = model.block(at).parent)
        if (at == ancestor) return true;
    return false;
}

}  // namespace

std::optional<std::string> TextModel::heading_path(BlockIndex b) const {
    std::vector<std::string_view> titles;
    for (BlockIndex at = b; at != kNoBlock; at = block(at).parent) {
        const TextBlock& x = block(at);
        if (x.kind == K::Section && x.more().rare().title && !x.more().rare().title->empty()) titles.push_back(*x.more().rare().title);
    }
    if (titles.empty()) return std::nullopt;
    std::string out;
    for (auto it = titles.rbegin(); it != titles.rend(); ++it) {
        if (!out.empty()) out += " / ";
        out += *it;
    }
    return out;
}

// The last milestone at or before the position, found by binary search over
// the sorted milestones.
std::optional<std::string> TextModel::position_cite(BlockIndex host, std::uint32_t offset, BlockIndex fallback) const {
    const auto& milestones = cite_index(*this).milestones;
    const auto after = std::upper_bound(milestones.begin(), milestones.end(), std::pair{host, offset},
                                        [](const std::pair<BlockIndex, std::uint32_t>& key, const auto& entry) {
                                            return key.first != std::get<0>(entry) ? key.first < std::get<0>(entry)
                                                                                   : key.second < std::get<1>(entry);
                                        });
    if (after == milestones.begin()) return heading_path(fallback);
    if (std::get<2>(*std::prev(after)) == kNoBlock) return std::nullopt;
    if (std::optional<std::string> value = milestone_value(*this, std::get<2>(*std::prev(after)))) return value;
    return heading_path(fallback);
}

std::optional<std::string> TextModel::block_cite(BlockIndex b) const {
    const CiteIndex& index = cite_index(*this);
    if (index.milestones.empty()) return heading_path(b);
    // A note cites where its callout stands; notes whose callouts stand in
    // each other have no place in the text, so each note is followed once.
    std::unordered_set<BlockIndex> followed;
    for (;;) {
        const TextBlock& x = block(b);
        const bool inline_kind = x.kind == K::Sentence || x.kind == K::Span || x.kind == K::Milestone;
        if (x.kind == K::Root || x.kind == K::Section ||
            (!inline_kind && !index.prose_blocks.contains(b) && !x.children.empty() && x.text.size == 0)) {
            for (const auto& [host, offset, milestone] : index.milestones)
                if (milestone != kNoBlock && is_below(*this, host, b)) return milestone_value(*this, milestone);
            return std::nullopt;
        }
        BlockIndex note = !inline_kind && is_note(b) ? b : kNoBlock;
        for (BlockIndex at = x.parent; note == kNoBlock && at != kNoBlock; at = block(at).parent)
            if (is_note(at)) note = at;
        if (note != kNoBlock) {
            const auto it = index.callout_of.find(note);
            if (it == index.callout_of.end() || !followed.insert(note).second) return std::nullopt;
            b = it->second;
            continue;
        }
        BlockIndex host = b;
        std::uint32_t offset = 0;
        if (x.has(TextBlock::kCallout) && x.more().rare().range) {
            offset = x.more().rare().range->first;
            host = x.has_parent() ? x.parent : b;
        } else if (x.kind == K::Span || x.kind == K::Milestone) {
            host = inline_host(*this, b);
            offset = x.more().rare().range ? x.more().rare().range->first : 0;
        } else if (x.kind == K::Sentence && x.has(TextBlock::kDerived)) {
            host = x.has_parent() ? x.parent : b;
            offset = sentence_block_offset(b);
        }
        return position_cite(host, offset, b);
    }
}

std::optional<std::string> TextModel::cite_at(BlockIndex b, std::uint32_t offset) const {
    const CiteIndex& index = cite_index(*this);
    if (index.milestones.empty()) return heading_path(b);
    // The words of a note are not the text its callout stands in: the note
    // itself cites where it is called out, its words cite nothing.
    for (BlockIndex at = b; at != kNoBlock; at = block(at).parent)
        if (is_note(at)) return std::nullopt;
    return position_cite(b, offset, b);
}

std::optional<std::string> TextModel::document_title() const {
    if (meta.title) return meta.title;
    for (BlockIndex c : block(0).children)
        if (block(c).kind == K::Section) return block(c).more().rare().title;
    return std::nullopt;
}

std::string encode_text_fragment(const std::vector<std::string_view>& words) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += "%20";
        for (const char ch : words[i]) {
            const auto byte = static_cast<unsigned char>(ch);
            if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
                out.push_back(ch);
            } else {
                out.push_back('%');
                out.push_back(kHex[byte >> 4]);
                out.push_back(kHex[byte & 15]);
            }
        }
    }
    return out;
}

std::optional<std::string> TextModel::block_href(BlockIndex b) const {
    std::string base;
    if (base_url) base = serialize_url(*base_url);
    else if (source_name) base = *source_name;
    else return std::nullopt;
    if (b == 0) return base;
    const std::string_view path = std::string_view(base).substr(0, base.find_first_of("?#"));
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!path.empty() && path.back() != '/' && last.find('.') != std::string_view::npos && !last.ends_with(".html") &&
        !last.ends_with(".htm"))
        return base;
    auto own_id = [&](BlockIndex at) -> const std::optional<std::string>& {
        static const std::optional<std::string> none;
        const TextBlock& x = block(at);
        return at != 0 && !x.has(TextBlock::kCallout) ? x.more().onym : none;
    };
    if (const std::optional<std::string>& id = own_id(b)) return base + "#" + *id;
    std::optional<std::string> ancestor;
    for (BlockIndex at = block(b).parent; at != kNoBlock && !ancestor; at = block(at).parent) ancestor = own_id(at);
    std::vector<std::string_view> words;
    const std::string_view text = this->text(b);
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        while (i < text.size()) {
            std::size_t next = i;
            if (is_white_space(next_code_point(text, next))) break;
            i = next;
        }
        if (i > start) words.push_back(text.substr(start, i - start));
        if (i < text.size()) next_code_point(text, i);
    }
    if (words.empty()) return ancestor ? base + "#" + *ancestor : base;
    std::string out = base + "#" + ancestor.value_or("") + ":~:text=";
    if (words.size() > 12) {
        out += encode_text_fragment({words.begin(), words.begin() + 6});
        out += ",";
        out += encode_text_fragment({words.end() - 6, words.end()});
    } else {
        out += encode_text_fragment(words);
    }
    return out;
}

}  // namespace tolvo
