#include "relational/gsheet/adapter.h"

namespace tolvo {

GsheetAdapter GsheetAdapter::from_tables(std::vector<std::pair<TableSpec, std::vector<FetchedRow>>> tables) {
    return GsheetAdapter(relational_from_tables(std::move(tables)));
}

bool GsheetAdapter::has_name(NodeId node, std::string_view wanted) const {
    const std::optional<std::string> own = name(node);
    return own && *own == wanted;
}

}  // namespace tolvo
