#include "relational/xlsx/adapter.h"

#include "core/text/ascii_case.h"
#include "relational/xlsx/workbook.h"

namespace tolvo {

namespace {

std::string extension_of(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return ascii_lower(std::string_view(path).substr(dot + 1));
}

}  // namespace

std::expected<XlsxAdapter, std::string> XlsxAdapter::open(const std::string& path) {
    const std::string extension = extension_of(path);
    std::expected<std::vector<WorkbookSheet>, std::string> sheets =
        extension == "xlsx"  ? read_xlsx_file(path)
        : extension == "ods" ? read_ods_file(path)
        : extension == "xls" ? read_xls_file(path)
                             : std::unexpected("workbooks of the kind '" + extension + "' cannot be read yet");
    if (!sheets) return std::unexpected(std::move(sheets.error()));
    auto tables = workbook_tables(std::move(*sheets));
    if (!tables) return std::unexpected(std::move(tables.error()));
    return XlsxAdapter(relational_from_tables(std::move(*tables)));
}

bool XlsxAdapter::has_name(NodeId node, std::string_view wanted) const {
    std::optional<std::string> n = name(node);
    return n && *n == wanted;
}

bool XlsxAdapter::has_trait(NodeId, std::string_view) const { return false; }

bool XlsxAdapter::walks_for_references() const { return true; }

// The executor finds nodes and filters rows of a workbook by plain navigation.
std::optional<StepCandidates> XlsxAdapter::children_for_step(NodeId node, const StepRequest& request) const {
    return Adapter::children_for_step(node, request);
}

std::optional<std::vector<std::uint8_t>> XlsxAdapter::node_at_path(std::span<const std::string> names,
                                                                   const StepRequest& request) const {
    return Adapter::node_at_path(names, request);
}

std::optional<Estimate> XlsxAdapter::walk_path(std::span<const std::string> names, const StepRequest& request) const {
    return Adapter::walk_path(names, request);
}

std::optional<std::uint64_t> XlsxAdapter::push_down(NodeId node, const StepRequest& request) const {
    return Adapter::push_down(node, request);
}

}  // namespace tolvo
