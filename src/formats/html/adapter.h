// An HTML document shown as an arbor: elements by their tag names under a document node,
// attributes as properties, an element's text content as its value, the traits block or
// inline, link, tabula and heading, "#id" references resolved through the id index, and
// external http(s) references handed out as (locator, fragment) pairs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/adapter/adapter.h"
#include "formats/html/document.h"

namespace tolvo {

class HtmlAdapter final : public Adapter {
public:
    explicit HtmlAdapter(html::HtmlDocument document) : doc_(std::move(document)) {}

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
    std::optional<ExternalReference> resolve_all(NodeId node, std::string_view property,
                                                 std::optional<std::string_view> label) const override;
    std::optional<NodeId> node_at_pointer(NodeId node, std::string_view pointer) const override;
    std::optional<std::string> reference_property(NodeId node) const override;
    std::optional<std::string> link_label(NodeId node, std::string_view property) const override;
    std::optional<Estimate> walk_path(std::span<const std::string> names, const StepRequest& request) const override;

    // "/" and one step per element from the root element down: its tag name, with "[k]" when
    // siblings share the name (k counted from 1 among them); "/" for the document node.
    std::string locator(NodeId node) const;
    // The locator written over `out`, whose storage is reused.
    void write_locator(NodeId node, std::string& out) const;

    // The absolute URL that relative references are read against; an opener that knows the
    // document's address may set it.
    void set_base(std::string url) { doc_.base = std::move(url); }

    const html::HtmlDocument& document() const { return doc_; }

private:
    const html::HtmlNode* at(NodeId node) const { return node < doc_.nodes.size() ? &doc_.nodes[node] : nullptr; }
    const html::HtmlNode* element(NodeId node) const {
        const html::HtmlNode* n = at(node);
        return n && n->name != html::kNoName ? n : nullptr;
    }
    std::uint8_t flags(const html::HtmlNode& n) const { return doc_.tag_flags[n.name]; }
    std::optional<std::string_view> attribute(const html::HtmlNode& n, std::string_view name) const;
    // An "href" reference is followed only when the label is absent or "*", or names one of the
    // element's "rel" words (ASCII case ignored).
    bool rel_allows(const html::HtmlNode& n, std::string_view property, std::optional<std::string_view> label) const;

    html::HtmlDocument doc_;
};

// The adapter of a whole document text (already decoded); every text parses.
HtmlAdapter parse_html(std::string_view text);

}  // namespace tolvo
