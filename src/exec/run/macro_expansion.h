#pragma once

// Macro bodies run at parse time through the real driver. A body runs over its expansion arbor in
// a run frame of its own with the default run options (shell refused, nothing mounted); the
// environment check of the body comes first.
//
// The arbor here is the root with, for a data-aware macro, the document's data mounted under it
// as "data". The nodes that reflect the call's arguments belong to the query's reflected tree and
// are not part of this arbor; a body reads its arguments through its substituted parameters.

#include <memory>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/macro_runner.h"

namespace tolvo {

class ExpansionArbor final : public Adapter {
public:
    explicit ExpansionArbor(std::shared_ptr<const Adapter> data);

    NodeId root() const override { return 0; }
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    PropertyList properties(NodeId node) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    bool contains(NodeId node) const override;
    std::optional<UnitReading> parse_unit(std::string_view text) const override;

private:
    // Arbor ids of data nodes carry the top bit and index `data_ids_`, in order of first sight.
    static constexpr NodeId kDataBit = NodeId{1} << 63;
    NodeId arbor_id(NodeId data_node) const;
    std::optional<NodeId> data_node(NodeId node) const;

    std::shared_ptr<const Adapter> data_;
    mutable std::vector<NodeId> data_ids_;
};

MacroRunner make_macro_runner();

}  // namespace tolvo
