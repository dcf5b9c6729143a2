// Sentences and tokens. A model is untiered and holds no annotated tokens
// until segmentation or an annotation layer says otherwise, so no id with
// bit 55 set is issued and every question about one has no answer.
#include "text/model/model.h"

namespace tolvo {

std::vector<NodeId> TextModel::sentence_nodes_of(BlockIndex) const { return {}; }
std::vector<NodeId> TextModel::annotated_tokens_of(BlockIndex) const { return {}; }
std::vector<NodeId> TextModel::sub_children(NodeId) const { return {}; }
std::optional<NodeId> TextModel::sub_parent(NodeId) const { return std::nullopt; }
std::string TextModel::sub_node_path(NodeId) const { return {}; }
std::vector<Link> TextModel::sub_links(NodeId) const { return {}; }
std::vector<Link> TextModel::sub_backlinks(NodeId) const { return {}; }
std::vector<std::string> TextModel::sub_traits(NodeId) const { return {}; }
std::optional<Value> TextModel::sub_property(NodeId, std::string_view) const { return std::nullopt; }
std::optional<Value> TextModel::sub_default_value(NodeId) const { return std::nullopt; }
std::optional<Value> TextModel::sub_metadata(NodeId, std::string_view) const { return std::nullopt; }
std::optional<Value> TextModel::sentence_block_position(BlockIndex, bool) const { return std::nullopt; }
std::uint32_t TextModel::sentence_block_offset(BlockIndex) const { return 0; }

std::optional<Value> TextModel::link_property(NodeId, std::string_view, NodeId, std::string_view) const {
    return std::nullopt;
}

std::optional<std::vector<Candidate>> TextModel::find_by_trait_value(NodeId, std::string_view, std::string_view,
                                                                     const Value&) const {
    return std::nullopt;
}

}  // namespace tolvo
