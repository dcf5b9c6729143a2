// Row estimates from the server's plan of a SELECT: the top line's rows and
// width. The filter values travel as bound parameters.

#include "core/value/text.h"
#include "relational/postgres/reads.h"
#include "relational/sql_text.h"

namespace tolvo {

std::expected<Estimate, std::string> postgres_plan_estimate(std::string_view top_line) {
    std::optional<std::uint64_t> rows = number_after(top_line, "rows=");
    if (!rows) return std::unexpected(std::string("no row estimate"));
    Estimate e;
    e.nodes = {0, *rows};
    if (std::optional<std::uint64_t> width = number_after(top_line, "width=")) {
        std::uint64_t most = 0;
        if (__builtin_mul_overflow(*rows, *width, &most)) most = UINT64_MAX;
        e.bytes = std::pair<std::uint64_t, std::uint64_t>{0, most};
    }
    e.requests = 1;
    e.latency = Latency::Remote;
    e.confidence = Confidence::Guess;
    return e;
}

std::expected<Estimate, std::string> postgres_estimate_rows(const PgConnection& connection, const TableSpec& spec,
                                                            const std::vector<EqualityFilter>& filters) {
    std::string condition;
    std::vector<std::optional<std::string>> parameters;
    for (const EqualityFilter& filter : filters) {
        // A filter that cannot be sent leaves the estimate that of the whole table.
        if (filter.column >= spec.columns.size() || !sql_literal(filter.value)) {
            condition.clear();
            parameters.clear();
            break;
        }
        if (!condition.empty()) condition += " AND ";
        parameters.push_back(value_display(filter.value));
        condition += sql_quote_ident(spec.columns[filter.column]) + " = $" + std::to_string(parameters.size());
    }
    std::string sql = "EXPLAIN SELECT * FROM " + sql_quote_ident(spec.name);
    if (!condition.empty()) sql += " WHERE " + condition;
    std::expected<PgResult, std::string> plan = postgres_run(connection, sql, parameters);
    if (!plan) return std::unexpected(std::move(plan.error()));
    if (plan->rows() == 0 || plan->columns() == 0) return std::unexpected(std::string("an empty plan"));
    return postgres_plan_estimate(plan->text(0, 0));
}

}  // namespace tolvo
