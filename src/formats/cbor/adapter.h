// A CBOR document shown as an arbor: map keys and array positions as names,
// scalar items as values, and each node's CBOR type, tag and length as
// metadata. The member-key form keeps scalar members as properties.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/adapter/adapter.h"
#include "formats/cbor/tree.h"

namespace tolvo {

class CborAdapter final : public Adapter {
public:
    // Decodes the one item of `bytes`; the failure is the decoder's
    // description of the fault.
    static std::expected<CborAdapter, std::string> open(std::string_view bytes, bool json2);

    NodeId root() const override { return 0; }
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    PropertyList properties(NodeId node) const override;
    bool walks_for_references() const override { return true; }
    bool declares_references() const override { return false; }
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;

    // "/" and the names from the root joined by "/", nothing escaped.
    std::string locator(NodeId node) const;

    bool json2() const { return tree_.json2; }

private:
    explicit CborAdapter(cbor::CborTree tree) : tree_(std::move(tree)) {}

    const cbor::CborNode* at(NodeId node) const {
        return node < tree_.nodes.size() ? &tree_.nodes[node] : nullptr;
    }
    std::string name_text(const cbor::CborNode& node) const;
    bool name_equals(const cbor::CborNode& node, std::string_view wanted) const;

    cbor::CborTree tree_;
};

}  // namespace tolvo
