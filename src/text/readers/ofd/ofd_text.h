// The text of an OFD (fixed-layout) document as a tree: outline sections,
// or pages, holding reading-order lines with their positions and sizes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"

namespace tolvo {

// A failure of the OFD reader; shown as "not an OFD package: " and the
// archive reader's message or the reader's own.
struct OfdError {
    enum class Kind : std::uint8_t { Archive, Message };
    Kind kind = Kind::Message;
    std::string message;

    std::string display() const { return "not an OFD package: " + message; }
};

// One run of text placed on a page, with the box of the object holding it.
struct OfdTextPiece {
    std::string text;
    double baseline = 0;
    double x = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
    std::uint32_t page = 0;
};

struct OfdOutlineEntry {
    std::uint32_t page = 0;
    std::optional<double> top;
    std::string title;
    std::uint8_t level = 1;
};

struct OfdLine {
    std::string text;
    double baseline = 0;
    double x = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    std::uint32_t page = 0;
};

struct OfdNode {
    enum class Kind : std::uint8_t { Root, Section, Page, Line };
    Kind kind = Kind::Root;
    NodeId parent = 0;
    std::vector<NodeId> children;
    std::string title;       // a section's
    std::uint8_t level = 0;  // a section's
    double width = 0;        // a page's
    double height = 0;
    std::uint32_t number = 0;  // a page's
    OfdLine line;              // a line's
};

using OfdMetadata = std::vector<std::pair<std::string, std::string>>;
using OfdPageSizes = std::vector<std::pair<double, double>>;

class OfdText final : public Adapter {
public:
    static std::expected<OfdText, OfdError> open(std::string_view bytes);

    NodeId root() const override { return 0; }
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    bool declares_references() const override { return false; }
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    PropertyList properties(NodeId node) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;

    // "/", "section 'TITLE'", "page N", "pN:yBASELINE".
    std::string locator(NodeId node) const;

    std::vector<OfdNode> nodes;
    OfdMetadata meta;
    std::uint64_t page_count = 0;

private:
    // The node of an id this adapter issued; any other id is an internal fault.
    const OfdNode& at(NodeId node) const { return nodes.at(node); }
};

// The pieces as lines in reading order: by page, top to bottom, left to right.
std::vector<OfdLine> ofd_group_lines(std::vector<OfdTextPiece> pieces);

// The tree: by outline when there are entries, else one node per page.
OfdText ofd_build_nodes(std::vector<OfdLine> lines, std::vector<OfdOutlineEntry> entries, const OfdPageSizes& sizes,
                        OfdMetadata meta);

}  // namespace tolvo
