// A text shown as a flat list of lines: the root's children are the lines in
// order, each a leaf whose value is its text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/adapter/adapter.h"

namespace tolvo {

class LinesAdapter final : public Adapter {
public:
    // Splits at line feeds; a carriage return before a line feed is not part
    // of its line, and a text ending in a line feed has no empty last line.
    static LinesAdapter open(std::string_view text);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    bool walks_for_references() const override { return true; }
    bool declares_references() const override { return false; }
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<std::string_view> property_metadata_keys(NodeId node) const override;

    // "/" for the root, "/line[k]" for line k.
    std::string locator(NodeId node) const;

    const std::vector<std::string>& lines() const { return lines_; }

private:
    bool is_line(NodeId node) const { return node >= 1 && node <= lines_.size(); }
    bool line_is_blank(NodeId node) const;

    std::vector<std::string> lines_;
};

}  // namespace tolvo
