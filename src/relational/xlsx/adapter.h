// A spreadsheet workbook (xlsx, ods, xls) as tables: one a sheet, columns
// named by the first row of its used range, the later rows named 2, 3, …
// and typed cells. The whole workbook is read when it is opened.
#pragma once

#include <expected>
#include <string>

#include "relational/adapter.h"

namespace tolvo {

class XlsxAdapter final : public RelationalAdapter {
public:
    // The workbook at `path` in the format its extension names, or why it cannot be read.
    static std::expected<XlsxAdapter, std::string> open(const std::string& path);

    bool has_name(NodeId node, std::string_view name) const override;
    bool has_trait(NodeId node, std::string_view trait) const override;
    bool walks_for_references() const override;
    std::optional<StepCandidates> children_for_step(NodeId node, const StepRequest& request) const override;
    std::optional<std::vector<std::uint8_t>> node_at_path(std::span<const std::string> names,
                                                          const StepRequest& request) const override;
    std::optional<Estimate> walk_path(std::span<const std::string> names, const StepRequest& request) const override;
    std::optional<std::uint64_t> push_down(NodeId node, const StepRequest& request) const override;

private:
    using RelationalAdapter::RelationalAdapter;
};

}  // namespace tolvo
