// The hidden text layer of a DjVu document as a tree: bookmark sections,
// pages under the section open at them, and the pages' text zones, with the
// document's metadata on the root.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"

namespace tolvo {

struct DjvuTextNode {
    // Column to Line are the text zones.
    enum class Kind : std::uint8_t { Root, Section, Page, Column, Region, Paragraph, Line };
    Kind kind = Kind::Root;
    NodeId parent = 0;
    std::vector<NodeId> children;
    std::string text;  // a section's title, a line's text
    std::uint32_t page = 0;
    // A zone's rectangle; a page's size (x and y unused).
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t dpi = 0;
    std::uint8_t level = 0;
    bool text_layer = false;
};

class DjvuText final : public Adapter {
public:
    // "reading " and the system's message when the file cannot be read;
    // "not a DjVu document: " and the decoder's message when it rejects it.
    static std::expected<DjvuText, std::string> open(const std::string& path);
    // The same from bytes; `name` is what the decoder calls the document.
    static std::expected<DjvuText, std::string> read(std::string_view bytes, std::string_view name);

    NodeId root() const override { return 0; }
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    bool declares_references() const override { return false; }
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    PropertyList properties(NodeId node) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;

    // "/", "section 'TITLE'", "page N", "pN:KIND@X,Y".
    std::string locator(NodeId node) const;

    std::vector<DjvuTextNode>& nodes() { return nodes_; }
    std::vector<std::pair<std::string, std::string>>& document_metadata() { return metadata_; }

private:
    const DjvuTextNode* at(NodeId node) const { return node < nodes_.size() ? &nodes_[node] : nullptr; }

    std::vector<DjvuTextNode> nodes_;
    std::vector<std::pair<std::string, std::string>> metadata_;
    std::uint64_t page_count_ = 0;
    bool any_text_layer_ = false;
};

}  // namespace tolvo
