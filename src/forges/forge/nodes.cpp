#include "forges/forge/nodes.h"

#include "formats/json/reply.h"

namespace tolvo::forge {

ForgeNodes::ForgeNodes() { nodes_.emplace_back(); }

NodeId ForgeNodes::push(ForgeNode node) {
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
}

ForgeNode* ForgeNodes::at(NodeId node) { return node < nodes_.size() ? &nodes_[node] : nullptr; }
const ForgeNode* ForgeNodes::at(NodeId node) const { return node < nodes_.size() ? &nodes_[node] : nullptr; }

SharedRecord ForgeNodes::record(NodeId node) const {
    const ForgeNode* found = at(node);
    return found == nullptr ? nullptr : found->record;
}

SharedRecord ForgeNodes::set_record(NodeId node, json::JsonValue value) {
    ForgeNode* found = at(node);
    if (found == nullptr) return nullptr;
    found->record = share(std::move(value));
    return found->record;
}

std::optional<std::string> ForgeNodes::name(NodeId node) const {
    const ForgeNode* found = at(node);
    return found == nullptr ? std::nullopt : found->name;
}

std::optional<NodeId> ForgeNodes::parent(NodeId node) const {
    const ForgeNode* found = at(node);
    return found == nullptr ? std::nullopt : found->parent;
}

std::vector<NodeId> ForgeNodes::children(NodeId node, const std::function<std::optional<std::vector<NodeId>>()>& list) {
    if (at(node) == nullptr) return {};
    if (at(node)->child_ids) return *at(node)->child_ids;
    std::optional<std::vector<NodeId>> ids = list();
    if (!ids) return {};
    at(node)->child_ids = *ids;
    return std::move(*ids);
}

std::optional<Value> ForgeNodes::metadata(NodeId node, std::string_view key, std::string_view url_member) const {
    const ForgeNode* found = at(node);
    if (found == nullptr) return std::nullopt;
    if (key == "path") return Value::make_text(locator(node));
    if (key != "url" || found->record == nullptr || found->record->kind != json::JsonValue::Kind::Object)
        return std::nullopt;
    const json::JsonValue* url = json::member(*found->record, url_member);
    if (url == nullptr || url->kind != json::JsonValue::Kind::String) return std::nullopt;
    return Value::make_text(url->text);
}

std::string ForgeNodes::locator(NodeId node) const {
    std::vector<const std::string*> names;
    for (const ForgeNode* at_node = at(node); at_node != nullptr && at_node->name;
         at_node = at_node->parent ? at(*at_node->parent) : nullptr)
        names.push_back(&*at_node->name);
    std::string out;
    for (auto name = names.rbegin(); name != names.rend(); ++name) out += "/" + **name;
    return out.empty() ? "/" : out;
}

std::optional<NodeId> interned(const InternMap& map, const std::string& key) {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

SharedRecord share(json::JsonValue value) { return std::make_shared<const json::JsonValue>(std::move(value)); }

}  // namespace tolvo::forge
