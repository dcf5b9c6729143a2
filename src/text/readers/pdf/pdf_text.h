// The readable text of a PDF document as a tree: outline sections (or
// pages) holding the document's text lines.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapter/adapter.h"

namespace tolvo {

struct PdfTextNode {
    enum class Kind : std::uint8_t { Root, Section, Page, Line };
    Kind kind = Kind::Root;
    NodeId parent = 0;
    std::vector<NodeId> children;
    std::string text;  // the document's title (the root), a section's title, a line's text
    double x = 0;
    double y = 0;
    std::uint32_t page = 0;
    std::uint8_t level = 0;
};

class PdfText final : public Adapter {
public:
    // "not a PDF: " and the object reader's message when the bytes do not load.
    static std::expected<PdfText, std::string> open(std::string_view bytes);

    NodeId root() const override { return 0; }
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    bool declares_references() const override { return false; }
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;

    // "/", "section 'TITLE'", "page N", "pN:yY".
    std::string locator(NodeId node) const;

    std::vector<PdfTextNode>& nodes() { return nodes_; }

private:
    const PdfTextNode* at(NodeId node) const { return node < nodes_.size() ? &nodes_[node] : nullptr; }

    std::vector<PdfTextNode> nodes_;
};

}  // namespace tolvo
