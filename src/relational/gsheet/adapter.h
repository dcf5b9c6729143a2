// A Google Sheets spreadsheet as tables, one a sheet, held whole in the
// relational engine: the sheets are read when the spreadsheet is opened
// (src/stores/gsheet), and nothing is asked of the service afterwards.
#pragma once

#include <utility>
#include <vector>

#include "relational/adapter.h"

namespace tolvo {

class GsheetAdapter final : public RelationalAdapter {
public:
    // The engine over the sheets' tables, in the spreadsheet's order.
    static GsheetAdapter from_tables(std::vector<std::pair<TableSpec, std::vector<FetchedRow>>> tables);

    bool has_name(NodeId node, std::string_view name) const override;
    bool has_trait(NodeId, std::string_view) const override { return false; }
    bool declares_references() const override { return true; }

private:
    using RelationalAdapter::RelationalAdapter;
};

}  // namespace tolvo
