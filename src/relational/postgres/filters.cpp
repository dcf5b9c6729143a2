// The filters a PostgreSQL read or count takes: an equality of an integer
// column with an Int, or of a text column with a text that reads as no number.
// Both pass exactly the rows the language finds equal: integer cells read as
// Ints, and a text that reads as no number equals only a text of its bytes.

#include "core/value/read.h"
#include "relational/postgres/reads.h"
#include "relational/sql_text.h"

namespace tolvo {

std::optional<SqlFetchCondition> postgres_filter_condition(const TableSpec& spec,
                                                           const std::vector<std::string>& column_types,
                                                           const RowFilter& filter) {
    if (!filter.literal || filter.op != 0 || filter.column >= spec.columns.size() ||
        filter.column >= column_types.size())
        return std::nullopt;
    const Value& literal = *filter.literal;
    const std::string& type = column_types[filter.column];
    const std::string column = sql_quote_ident(spec.columns[filter.column]);
    SqlFetchCondition condition;
    condition.column = filter.column;
    if (literal.is_int() && (type == "smallint" || type == "integer" || type == "bigint")) {
        condition.text = column + " = $1";
        condition.parameters.push_back(std::to_string(literal.as_int()));
        return condition;
    }
    // Under the C collation texts are equal only byte for byte; a stored text that is not
    // UTF-8 reads with U+FFFD, so a literal holding one is left to the rows read.
    if (literal.is_text() && (type == "text" || type == "character varying") && !value_to_number(literal) &&
        literal.as_text().find("\xEF\xBF\xBD") == std::string::npos) {
        condition.text = column + " = $1 COLLATE \"C\"";
        condition.parameters.push_back(literal.as_text());
        return condition;
    }
    return std::nullopt;
}

}  // namespace tolvo
