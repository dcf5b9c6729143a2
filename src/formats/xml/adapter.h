// An XML document shown as an arbor: elements by their qualified names as written (no namespace
// resolution), attributes as properties, an element's text as its value, "tabula" on tables,
// and same-document references through `id` and `xml:id`.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/adapter/adapter.h"
#include "formats/xml/document.h"

namespace tolvo {

class XmlAdapter final : public Adapter {
public:
    explicit XmlAdapter(xml::XmlDocument document) : doc_(std::move(document)) {}

    NodeId root() const override { return 0; }
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    bool walks_for_references() const override { return true; }
    std::optional<bool> reference_presence(NodeId, NodeId) const override { return true; }
    std::vector<std::string> member_names(NodeId node) const override;
    bool declares_references() const override { return true; }
    // Names and traits are compared as name ids.
    std::vector<NodeId> children_named(NodeId node, std::string_view wanted) const override;
    bool has_name(NodeId node, std::string_view wanted) const override;
    bool has_trait(NodeId node, std::string_view trait) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    std::optional<std::string> reference_property(NodeId node) const override;
    std::optional<Estimate> walk_path(std::span<const std::string> names, const StepRequest& request) const override;

    // "/" and one step per element from the root element down: its name, with "[k]" when
    // siblings share the name (k counted from 1 among them); "/" for the document node.
    std::string locator(NodeId node) const;
    // The locator written over `out`, whose storage is reused.
    void write_locator(NodeId node, std::string& out) const;

    const xml::XmlDocument& document() const { return doc_; }

private:
    const xml::XmlNode* at(NodeId node) const { return node < doc_.nodes.size() ? &doc_.nodes[node] : nullptr; }
    const xml::XmlNode* element(NodeId node) const {
        const xml::XmlNode* n = at(node);
        return n && n->tag != xml::kNoNode ? n : nullptr;
    }
    std::optional<std::string_view> attribute(const xml::XmlNode& n, std::string_view name) const;

    xml::XmlDocument doc_;
};

// The adapter of a whole document text (already UTF-8; a declared encoding is not looked at);
// the error is the reader's message with its place, or the document's structural fault.
std::expected<XmlAdapter, xml::XmlError> parse_xml(std::string_view text);

}  // namespace tolvo
