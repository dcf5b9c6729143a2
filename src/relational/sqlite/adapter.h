// An SQLite database file as tables and views, rows named by key and cells,
// with foreign keys as references. The schema is read once at opening; rows
// are read when a query needs them.
#pragma once

#include <expected>
#include <string>

#include "relational/adapter.h"
#include "relational/refs_config.h"

namespace tolvo {

class SqliteAdapter final : public RelationalAdapter {
public:
    // The database at `path`, or SQLite's message (the opener adds its context).
    static std::expected<SqliteAdapter, std::string> open(const std::string& path, const RefsConfig& refs = {});

private:
    using RelationalAdapter::RelationalAdapter;
};

}  // namespace tolvo
