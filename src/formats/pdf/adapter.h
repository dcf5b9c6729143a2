// The object structure of a PDF file (not its page text) as a tree: the
// trailer and every indirect object are nodes, dictionary entries children
// or properties, array elements "item" nodes, and indirect references
// labelled links between nodes.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"

namespace tolvo {

struct PdfNode {
    std::optional<NodeId> parent;  // unset only for the root
    std::vector<NodeId> children;
    PropertyList properties;
    PropertyList metadata;
    std::vector<Link> links;
    std::optional<std::string> name;  // unset only for the root
    std::optional<Value> value;
};

class PdfAdapter final : public Adapter {
public:
    // Reads the file with the object reader and builds the whole tree; a
    // file the reader rejects gives "not a PDF: " and its message.
    static std::expected<PdfAdapter, std::string> open(std::string_view bytes);

    NodeId root() const override { return 0; }
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    bool walks_for_references() const override { return true; }
    bool declares_references() const override { return false; }
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;

    // "/" and the named nodes from the root, each with its "id" in
    // parentheses when it has a text one: /objects/Page(3 0)/MediaBox/item.
    std::string locator(NodeId node) const;

    // The tree's nodes, for the builder; ids are indexes.
    std::vector<PdfNode>& nodes() { return nodes_; }
    const std::vector<PdfNode>& nodes() const { return nodes_; }
    // Fills the backlinks from the links, once the nodes are complete.
    void index_backlinks();

private:
    const PdfNode* at(NodeId node) const { return node < nodes_.size() ? &nodes_[node] : nullptr; }

    std::vector<PdfNode> nodes_;
    std::vector<std::vector<Link>> backlinks_;
};

}  // namespace tolvo
