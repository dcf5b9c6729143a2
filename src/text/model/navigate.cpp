// The tree of root and blocks, its links and the resolution of references.
#include <algorithm>
#include <unordered_map>

#include "core/adapter/estimate_walk.h"
#include "core/adapter/reference_parts.h"
#include "core/text/white_space.h"
#include "text/model/derived.h"
#include "text/model/model.h"
#include "text/model/words.h"

namespace tolvo {

namespace {

using K = TextBlockKind;

BlockIndex as_block(NodeId node) { return static_cast<BlockIndex>(node <= UINT32_MAX ? node : UINT32_MAX); }

}  // namespace

std::vector<NodeId> TextModel::children(NodeId node) const {
    if (!text_id::is_block(node)) return sub_children(node);
    const BlockIndex b = as_block(node);
    const TextBlock& block = this->block(b);
    std::vector<NodeId> out;
    std::vector<NodeId> sentences = sentence_nodes_of(b);
    const bool sentences_first = !sentences.empty() && is_titled(b);
    out.reserve(block.children.size() + sentences.size());
    if (sentences_first) out.insert(out.end(), sentences.begin(), sentences.end());
    out.insert(out.end(), block.children.begin(), block.children.end());
    if (!sentences_first) out.insert(out.end(), sentences.begin(), sentences.end());
    std::vector<NodeId> tokens = annotated_tokens_of(b);
    out.insert(out.end(), tokens.begin(), tokens.end());
    return out;
}

std::optional<std::string> TextModel::name(NodeId node) const {
    if (!text_id::is_block(node)) return std::string(text_id::is_sentence(node) ? "sentence" : "token");
    const TextBlock& block = this->block(as_block(node));
    if (block.kind == K::Span) return block.more().rare().element_name;
    if (block.kind == K::Root) return std::nullopt;
    return std::string(block_kind_word(block.kind));
}

std::optional<NodeId> TextModel::parent(NodeId node) const {
    if (!text_id::is_block(node)) return sub_parent(node);
    const TextBlock& block = this->block(as_block(node));
    if (!block.has_parent()) return std::nullopt;
    return block.parent;
}

bool TextModel::contains(NodeId node) const {
    if (node == root_id) return true;
    if (text_id::is_block(node)) return node < blocks.size();
    return Adapter::contains(node);
}

namespace {

// The word that names a block in its path. A span is named by its element,
// as `name` names it, so that the path finds it again; one without an
// element is a "span".
std::string_view path_word(const TextBlock& block) {
    if (block.kind == K::Span) {
        const std::optional<std::string>& element = block.more().rare().element_name;
        if (element && !element->empty()) return *element;
    }
    return block_kind_word(block.kind);
}

}  // namespace

// The positions of blocks among their siblings of the same path word,
// computed once per model state: naming every block of a long book stays
// linear.
std::string TextModel::text_node_path(NodeId node) const {
    if (!text_id::is_block(node)) return sub_node_path(node);
    TextDerived& cache = derived();
    if (!cache.same_kind_positions) {
        std::vector<std::uint32_t> positions(blocks.size(), 0);
        std::unordered_map<std::string_view, std::uint32_t> count;
        for (const TextBlock& b : blocks) {
            for (BlockIndex c : b.children) positions[c] = ++count[path_word(blocks[c])];
            for (BlockIndex c : b.children)
                if (count[path_word(blocks[c])] < 2) positions[c] = 0;
            // Emptied by the children's own words: a map cleared whole for
            // every block would cost its buckets each time.
            for (BlockIndex c : b.children) count.erase(path_word(blocks[c]));
        }
        cache.same_kind_positions = std::move(positions);
    }
    const std::vector<std::uint32_t>& positions = *cache.same_kind_positions;
    std::vector<BlockIndex> chain;
    for (BlockIndex at = as_block(node); at != kNoBlock; at = block(at).parent) chain.push_back(at);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const TextBlock& b = blocks[*it];
        if (b.kind == K::Root) continue;
        path += '/';
        path += path_word(b);
        if (positions[*it] > 0) {
            path += '[';
            path += std::to_string(positions[*it]);
            path += ']';
        }
    }
    return path.empty() ? "/" : path;
}

std::optional<BlockIndex> TextModel::find_abbreviation(std::string_view text) const {
    const std::string_view wanted = trim_white_space(text);
    if (wanted.empty()) return std::nullopt;
    TextDerived& cache = derived();
    if (!cache.abbreviation_list) {
        std::optional<BlockIndex> list;
        for (BlockIndex i = 0; i < blocks.size() && !list; ++i) {
            const TextBlock& b = blocks[i];
            if (b.kind != K::UnorderedList && b.kind != K::OrderedList) continue;
            for (const auto& [name, value] : b.more().rare().attrs) {
                if (name == "kind" && value == "abbreviations") {
                    list = i;
                    break;
                }
            }
        }
        cache.abbreviation_list = list;
    }
    if (!*cache.abbreviation_list) return std::nullopt;
    for (BlockIndex c : block(**cache.abbreviation_list).children) {
        const std::optional<std::string>& title = block(c).more().rare().title;
        if (!title) continue;
        std::string_view rest(*title);
        for (;;) {
            const std::size_t comma = rest.find(',');
            if (trim_white_space(rest.substr(0, comma)) == wanted) return c;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return std::nullopt;
}

std::vector<Link> TextModel::links(NodeId node) const {
    if (!text_id::is_block(node)) return sub_links(node);
    const BlockIndex b = as_block(node);
    const TextBlock& block = this->block(b);
    const BlockExtra& more = block.more();
    const bool span = block.kind == K::Span;
    if (span && more.rare().element_name == "label") {
        if (std::optional<BlockIndex> item = find_abbreviation(own_text(b))) return {Link{"abbreviation", *item}};
    }
    std::vector<Link> cast;
    if (more.rare().character) cast.push_back(Link{"character", *more.rare().character});
    if (more.rare().place) cast.push_back(Link{"place", *more.rare().place});
    if (!cast.empty() && !span) return cast;
    if (more.link_target) return {Link{block.kind == K::Cit ? "cit" : "ref", *more.link_target}};
    if (span && (!more.rare().span_tokens.empty() || !cast.empty())) {
        std::vector<Link> out;
        for (NodeId t : more.rare().span_tokens) out.push_back(Link{"token", t});
        out.insert(out.end(), cast.begin(), cast.end());
        return out;
    }
    if (more.note_target) return {Link{std::string(block_kind_word(block.kind)), *more.note_target}};
    return {};
}

std::vector<Link> TextModel::backlinks(NodeId node) const {
    if (!text_id::is_block(node)) return sub_backlinks(node);
    const TextBlock& block = this->block(as_block(node));
    const BlockExtra& more = block.more();
    std::vector<Link> out;
    for (BlockIndex r : more.referrers) out.push_back(Link{this->block(r).kind == K::Cit ? "cit" : "ref", r});
    for (BlockIndex c : more.callouts) out.push_back(Link{std::string(block_kind_word(block.kind)), c});
    for (NodeId m : more.rare().mentioned_by) out.push_back(Link{block.kind == K::Place ? "place" : "character", m});
    return out;
}

std::optional<std::string> TextModel::reference_property(NodeId node) const {
    if (!text_id::is_block(node)) return std::nullopt;
    const TextBlock& block = this->block(as_block(node));
    if (block.kind == K::Span && block.more().rare().element_name == "label") return "abbreviation";
    if (block.kind == K::Ref || block.kind == K::Cit) return "target";
    return std::nullopt;
}

std::optional<NodeId> TextModel::resolve(NodeId node, std::string_view property,
                                         std::optional<std::string_view> label) const {
    if (!text_id::is_block(node)) return std::nullopt;
    const BlockIndex b = as_block(node);
    const TextBlock& block = this->block(b);
    if ((block.kind == K::Ref || block.kind == K::Cit) && property == "target" && block.more().link_target) {
        const BlockIndex target = *block.more().link_target;
        const bool anchor = this->block(target).kind == K::Anchor;
        if (!label || *label == "*") return target;
        if (*label == "point") return anchor ? std::optional<NodeId>(target) : std::nullopt;
        if (*label != "block") return std::nullopt;
        if (!anchor) return target;
        for (BlockIndex at = this->block(target).parent; at != kNoBlock; at = this->block(at).parent) {
            const K kind = this->block(at).kind;
            if (kind != K::Root && kind != K::IndexMark && kind != K::Ref && kind != K::Anchor) return at;
        }
        return std::nullopt;
    }
    if (block.kind == K::Span && block.more().rare().element_name == "label" && property == "abbreviation" &&
        (!label || *label == "block" || *label == "*")) {
        if (std::optional<BlockIndex> item = find_abbreviation(own_text(b))) return *item;
    }
    return std::nullopt;
}

std::optional<ExternalReference> TextModel::resolve_all(NodeId node, std::string_view property,
                                                        std::optional<std::string_view> label) const {
    if ((label && *label != "*") || !text_id::is_block(node) || property != "target") return std::nullopt;
    const TextBlock& block = this->block(as_block(node));
    if (block.kind != K::Ref || block.internal != 0 || !block.more().target) return std::nullopt;
    const std::string_view target = trim_white_space(*block.more().target);
    if (target.empty() || target.front() == '#') return std::nullopt;
    std::optional<Url> url = parse_url(target);
    if (!url) {
        const Url* base = canonical_url ? &*canonical_url : base_url ? &*base_url : nullptr;
        if (base == nullptr) return std::nullopt;
        url = parse_url(target, base);
    }
    if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
    ReferenceParts parts = split_fragment(serialize_url(*url));
    return ExternalReference{std::move(parts.base), std::move(parts.fragment)};
}

std::optional<NodeId> TextModel::node_at_pointer(NodeId, std::string_view pointer) const {
    const auto it = anchor_ids.find(std::string(pointer));
    if (it == anchor_ids.end()) return std::nullopt;
    return it->second;
}

std::optional<Estimate> TextModel::walk_path(std::span<const std::string> names, const StepRequest& request) const {
    return tree_estimate_walk(*this, names, request, Latency::Memory);
}

}  // namespace tolvo
