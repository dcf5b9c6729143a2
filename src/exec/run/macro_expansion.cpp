#include "exec/run/macro_expansion.h"

#include <algorithm>

#include "exec/run/driver.h"
#include "exec/run/environment_check.h"
#include "exec/run/entry.h"

namespace tolvo {

ExpansionArbor::ExpansionArbor(std::shared_ptr<const Adapter> data) : data_(std::move(data)) {}

NodeId ExpansionArbor::arbor_id(NodeId data_node) const {
    auto it = std::find(data_ids_.begin(), data_ids_.end(), data_node);
    if (it != data_ids_.end()) return kDataBit | static_cast<NodeId>(it - data_ids_.begin());
    data_ids_.push_back(data_node);
    return kDataBit | static_cast<NodeId>(data_ids_.size() - 1);
}

std::optional<NodeId> ExpansionArbor::data_node(NodeId node) const {
    if (!data_ || !(node & kDataBit)) return std::nullopt;
    const NodeId index = node & ~kDataBit;
    if (index >= data_ids_.size()) return std::nullopt;
    return data_ids_[index];
}

std::vector<NodeId> ExpansionArbor::children(NodeId node) const {
    if (node == 0) return data_ ? std::vector<NodeId>{arbor_id(data_->root())} : std::vector<NodeId>{};
    std::optional<NodeId> inner = data_node(node);
    if (!inner) return {};
    std::vector<NodeId> out;
    for (NodeId child : data_->children(*inner)) out.push_back(arbor_id(child));
    return out;
}

std::optional<std::string> ExpansionArbor::name(NodeId node) const {
    std::optional<NodeId> inner = data_node(node);
    if (!inner) return std::nullopt;
    if (*inner == data_->root()) return "data";
    return data_->name(*inner);
}

std::optional<NodeId> ExpansionArbor::parent(NodeId node) const {
    std::optional<NodeId> inner = data_node(node);
    if (!inner) return std::nullopt;
    if (*inner == data_->root()) return NodeId{0};
    std::optional<NodeId> up = data_->parent(*inner);
    if (!up) return std::nullopt;
    return arbor_id(*up);
}

std::vector<std::string> ExpansionArbor::traits(NodeId node) const {
    std::optional<NodeId> inner = data_node(node);
    return inner ? data_->traits(*inner) : std::vector<std::string>{};
}

std::optional<Value> ExpansionArbor::property(NodeId node, std::string_view name) const {
    std::optional<NodeId> inner = data_node(node);
    return inner ? data_->property(*inner, name) : std::nullopt;
}

PropertyList ExpansionArbor::properties(NodeId node) const {
    std::optional<NodeId> inner = data_node(node);
    return inner ? data_->properties(*inner) : PropertyList{};
}

std::optional<Value> ExpansionArbor::default_value(NodeId node) const {
    std::optional<NodeId> inner = data_node(node);
    return inner ? data_->default_value(*inner) : std::nullopt;
}

std::optional<Value> ExpansionArbor::metadata(NodeId node, std::string_view key) const {
    std::optional<NodeId> inner = data_node(node);
    return inner ? data_->metadata(*inner, key) : std::nullopt;
}

bool ExpansionArbor::contains(NodeId node) const { return node == 0 || data_node(node).has_value(); }

std::optional<UnitReading> ExpansionArbor::parse_unit(std::string_view text) const {
    return data_ ? data_->parse_unit(text) : Adapter::parse_unit(text);
}

MacroRunner make_macro_runner() {
    return [](const MacroRunRequest& request) -> std::expected<MacroRunResult, TolvoError> {
        const RunOptions options;
        if (std::expected<void, TolvoError> admitted = check_environments(*request.body, options, {}); !admitted)
            return std::unexpected(std::move(admitted.error()));
        const ExpansionArbor arbor(request.data);
        RunEntryResult result = run_query_entry(*request.body, arbor, options, drive_query);
        if (std::optional<std::string> failure = take_run_error()) return std::unexpected(refused_error(*failure));
        if (auto* nodes = std::get_if<std::vector<NodeId>>(&result)) return MacroRunResult(std::move(*nodes));
        return MacroRunResult(std::move(std::get<ValueList>(result)));
    };
}

}  // namespace tolvo
