// A model over an SQL backend: whole reads and keyed IN-list reads through one
// row source. Keys travel as bound parameters, never inside the SQL text.

#include <memory>

#include "core/value/text.h"
#include "relational/model.h"
#include "relational/sql_text.h"

namespace tolvo {

RelationalModel relational_from_sql(std::vector<TableSpec> specs, FetchRows fetch_rows,
                                    std::string (*quote_ident)(std::string_view)) {
    auto source = std::make_shared<FetchRows>(std::move(fetch_rows));
    ReadTable read_table = [source](std::size_t table, const TableSpec& spec, RowStore& into) {
        return (*source)(table, spec, nullptr, into);
    };
    ReadKeyed read_keyed = [source, quote_ident](std::size_t table, const TableSpec& spec,
                                                 std::optional<std::uint32_t> column, const std::vector<Value>& keys,
                                                 RowStore& into) -> ReadFailure {
        if (!spec.key) return std::string("rows are named by position");
        const std::uint32_t c = column.value_or(*spec.key);
        SqlFetchCondition condition;
        condition.column = c;
        for (const Value& key : keys) {
            // Only values with a portable literal can be compared alike by every backend.
            if (!sql_literal(key)) return std::string("a value with no portable SQL literal");
            condition.parameters.push_back(value_display(key));
        }
        if (keys.empty()) return std::nullopt;
        condition.text = quote_ident(spec.columns.at(c)) + " IN (";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i > 0) condition.text += ", ";
            condition.text += "$" + std::to_string(i + 1);
        }
        condition.text += ")";
        // Rows fetched by key carry no row number.
        into.drop_rowids();
        return (*source)(table, spec, &condition, into);
    };
    return RelationalModel(std::move(specs), std::move(read_table)).with_keyed_reader(std::move(read_keyed));
}

}  // namespace tolvo
