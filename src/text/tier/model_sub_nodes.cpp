// The tree below blocks: tier sentences and tokens, annotated tokens, their
// paths, and the dependency links between annotated tokens.
#include "text/model/derived.h"
#include "text/model/model.h"
#include "text/tier/sentence_state.h"

namespace tolvo {

namespace {

BlockIndex model_sub_nodes_block_of(NodeId node) { return static_cast<BlockIndex>(text_id::block_of(node)); }
std::uint32_t model_sub_nodes_item_of(NodeId node) { return static_cast<std::uint32_t>(text_id::item_of(node)); }

}  // namespace

std::vector<NodeId> TextModel::sentence_nodes_of(BlockIndex b) const {
    if (!has_tier(b)) return {};
    const std::shared_ptr<const Tier> t = tier(b);
    std::vector<NodeId> out;
    out.reserve(t->sentences.size());
    for (std::size_t s = 0; s < t->sentences.size(); ++s) out.push_back(text_id::sentence(b, s));
    return out;
}

std::vector<NodeId> TextModel::annotated_tokens_of(BlockIndex b) const {
    if (!sentence_state_) return {};
    std::vector<NodeId> out;
    for (const std::uint32_t i : annotation().tokens_of_sentence(b)) out.push_back(text_id::annotated(i));
    return out;
}

std::vector<NodeId> TextModel::sub_children(NodeId node) const {
    if (!text_id::is_sentence(node)) return {};
    const BlockIndex b = model_sub_nodes_block_of(node);
    if (b >= blocks.size() || !has_tier(b)) return {};
    const std::shared_ptr<const Tier> t = tier(b);
    const std::uint32_t s = model_sub_nodes_item_of(node);
    if (s + 1 >= t->sentence_token_starts.size()) return {};
    std::vector<NodeId> out;
    for (std::uint32_t k = t->sentence_token_starts[s]; k < t->sentence_token_starts[s + 1]; ++k)
        out.push_back(text_id::tier_token(b, k));
    return out;
}

std::optional<NodeId> TextModel::sub_parent(NodeId node) const {
    if (text_id::is_annotated(node)) {
        const AnnotationLayer& layer = annotation();
        const std::uint64_t i = text_id::annotated_index(node);
        if (i >= layer.annotated_tokens.size()) return std::nullopt;
        return layer.annotated_tokens[i].sentence;
    }
    const BlockIndex b = model_sub_nodes_block_of(node);
    if (b >= blocks.size()) return std::nullopt;
    if (text_id::is_sentence(node)) return b;
    if (!has_tier(b)) return std::nullopt;
    const std::shared_ptr<const Tier> t = tier(b);
    const std::uint32_t k = model_sub_nodes_item_of(node);
    if (k >= t->tokens.size()) return std::nullopt;
    return text_id::sentence(b, t->tokens[k].sentence);
}

std::string TextModel::sub_node_path(NodeId node) const {
    if (text_id::is_annotated(node)) {
        const AnnotationLayer& layer = annotation();
        const std::uint64_t i = text_id::annotated_index(node);
        if (i >= layer.annotated_tokens.size()) return {};
        const BlockIndex s = layer.annotated_tokens[i].sentence;
        std::string path = text_node_path(s);
        const std::span<const std::uint32_t> list = layer.tokens_of_sentence(s);
        if (list.size() > 1) {
            std::size_t position = 1;
            for (std::size_t k = 0; k < list.size(); ++k)
                if (list[k] == i) {
                    position = k + 1;
                    break;
                }
            return path + "/token[" + std::to_string(position) + "]";
        }
        return path + "/token";
    }
    const BlockIndex b = model_sub_nodes_block_of(node);
    std::string path = text_node_path(b);
    if (b >= blocks.size() || !has_tier(b)) return path;
    // The root's own sentences (a document title's) hang right under "/".
    if (path == "/") path.clear();
    const std::shared_ptr<const Tier> t = tier(b);
    auto sentence_segment = [&](std::uint32_t s) {
        return t->sentences.size() < 2 ? std::string("sentence") : "sentence[" + std::to_string(s + 1) + "]";
    };
    if (text_id::is_sentence(node)) return path + "/" + sentence_segment(model_sub_nodes_item_of(node));
    const std::uint32_t k = model_sub_nodes_item_of(node);
    if (k >= t->tokens.size()) return path;
    const std::uint32_t s = t->tokens[k].sentence;
    std::string token = "token";
    if (s + 1 < t->sentence_token_starts.size()) {
        const std::uint32_t first = t->sentence_token_starts[s];
        if (t->sentence_token_starts[s + 1] - first > 1) token = "token[" + std::to_string(k - first + 1) + "]";
    }
    return path + "/" + sentence_segment(s) + "/" + token;
}

std::vector<Link> TextModel::sub_links(NodeId node) const {
    std::vector<Link> out;
    if (text_id::is_sentence(node)) return out;
    if (text_id::is_annotated(node)) {
        const AnnotationLayer& layer = annotation();
        const std::uint64_t i = text_id::annotated_index(node);
        if (i >= layer.annotated_tokens.size()) return out;
        const AnnotatedToken& t = layer.annotated_tokens[i];
        if (t.head) out.push_back(Link{"head", text_id::annotated(*t.head)});
        for (const auto& [h, relation] : t.eheads) out.push_back(Link{"ehead", text_id::annotated(h)});
    }
    if (const auto c = node_characters.find(node); c != node_characters.end()) out.push_back(Link{"character", c->second});
    if (const auto p = node_places.find(node); p != node_places.end()) out.push_back(Link{"place", p->second});
    return out;
}

std::vector<Link> TextModel::sub_backlinks(NodeId node) const {
    std::vector<Link> out;
    if (!text_id::is_annotated(node)) return out;
    const auto i = static_cast<std::uint32_t>(text_id::annotated_index(node));
    TextDerived& cache = derived();
    if (!cache.dependents) {
        const AnnotationLayer& layer = annotation();
        cache.dependents.emplace();
        cache.edependents.emplace();
        for (std::uint32_t n = 0; n < layer.annotated_tokens.size(); ++n) {
            const AnnotatedToken& t = layer.annotated_tokens[n];
            if (t.head) (*cache.dependents)[*t.head].push_back(n);
            for (const auto& [h, relation] : t.eheads) (*cache.edependents)[h].emplace_back(n, relation);
        }
    }
    if (const auto d = cache.dependents->find(i); d != cache.dependents->end())
        for (const std::uint32_t n : d->second) out.push_back(Link{"head", text_id::annotated(n)});
    if (const auto e = cache.edependents->find(i); e != cache.edependents->end())
        for (const auto& [n, relation] : e->second) out.push_back(Link{"ehead", text_id::annotated(n)});
    return out;
}

std::optional<Value> TextModel::link_property(NodeId source, std::string_view label, NodeId target,
                                              std::string_view property) const {
    if (property != "rel" || !text_id::is_annotated(source) || !text_id::is_annotated(target)) return std::nullopt;
    const AnnotationLayer& layer = annotation();
    const std::uint64_t i = text_id::annotated_index(source);
    if (i >= layer.annotated_tokens.size()) return std::nullopt;
    const AnnotatedToken& t = layer.annotated_tokens[i];
    const auto h = static_cast<std::uint32_t>(text_id::annotated_index(target));
    if (label == "ehead") {
        for (const auto& [head, relation] : t.eheads)
            if (head == h) return name_value(relation);
        return std::nullopt;
    }
    if (label == "head" && t.head == h && t.deprel) return name_value(*t.deprel);
    return std::nullopt;
}

std::optional<Value> TextModel::name_value(std::uint32_t id) const { return Value::make_text(annotation().text(id)); }

}  // namespace tolvo
