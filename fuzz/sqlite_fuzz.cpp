// SQLite database images: the bytes open as a read-only database, its
// catalogue is read, and the first rows of each table and view. Reads are
// bounded in rows, text and work, so a hostile view ends.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "relational/model.h"
#include "relational/row_store.h"
#include "relational/sqlite/reads.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto connection = tolvo::open_sqlite_image(bytes);
    if (!connection) return 0;
    (*connection)->guard.checks_left = 20000;
    auto catalogue = tolvo::sqlite_catalogue(*connection);
    if (!catalogue || tolvo::unaddressable_schema(catalogue->specs)) return 0;
    const tolvo::SqliteReadBounds bounds{std::uint64_t{1} << 24, 100};
    for (const tolvo::TableSpec& spec : catalogue->specs) {
        tolvo::RowStore rows(static_cast<std::uint32_t>(spec.columns.size()));
        const bool read = !tolvo::sqlite_read_rows(*connection, spec, rows, bounds);
        if (read && !rows.empty()) {
            if (std::optional<tolvo::Value> first = rows.cell(0, 0)) {
                tolvo::RowStore keyed(rows.width());
                (void)tolvo::sqlite_read_keyed(*connection, spec, std::nullopt, {*first}, keyed);
            }
        }
        (void)tolvo::sqlite_estimate_rows(*connection, spec, {tolvo::EqualityFilter{0, tolvo::Value::make_int(1)}});
    }
    return 0;
}
