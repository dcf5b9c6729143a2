// The base tables of schema public of one PostgreSQL database as tables, rows
// named by key and cells, with foreign keys as references. The catalogue is
// read at opening, and again by a query that finds it changed since, over one
// connection, which lives as long as the adapter; rows are read when a query
// needs them.
#pragma once

#include <expected>
#include <string>

#include "relational/adapter.h"

namespace tolvo {

class PostgresAdapter final : public RelationalAdapter {
public:
    // The database the target names (a postgres:// or postgresql:// URI, or
    // keyword/value text), or "postgres: " and libpq's message.
    static std::expected<PostgresAdapter, std::string> open(const std::string& target);

private:
    using RelationalAdapter::RelationalAdapter;
};

}  // namespace tolvo
