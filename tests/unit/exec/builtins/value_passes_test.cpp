// The value-list passes of the aggregate built-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/value/text.h"
#include "core/value/quantity.h"
#include "exec/builtins/value_passes.h"

namespace tolvo {
namespace {

Value t(const char* s) { return Value::make_text(s); }

std::vector<std::string> shown(const std::vector<Value>& values) {
    std::vector<std::string> out;
    for (const Value& v : values) out.push_back(v.is_null() ? "<null>" : value_to_string(v));
    return out;
}

const UnitReader kUnits = [](std::string_view u) { return normalize_unit_expr(u); };

TEST(ValuePasses, HapaxKeepsTheValuesSeenOnce) {
    std::vector<Value> values{t("a"), t("b"), t("a"), Value::null(), t("c")};
    const SortKeyCounts counts = count_sort_keys(values, kUnits);
    EXPECT_EQ(shown(hapax_values(std::move(values), counts, kUnits)), (std::vector<std::string>{"b", "c"}));
}

TEST(ValuePasses, HapaxCountsTheNumberAndItsTextAsOneItem) {
    std::vector<Value> values{Value::make_int(1), t("1"), t("x")};
    const SortKeyCounts counts = count_sort_keys(values, kUnits);
    EXPECT_EQ(shown(hapax_values(std::move(values), counts, kUnits)), (std::vector<std::string>{"x"}));
}

TEST(ValuePasses, DistinctKeepsOneNullWhereItFirstStands) {
    std::vector<Value> values{t("a"), Value::null(), t("a"), Value::null(), t("b")};
    EXPECT_EQ(shown(distinct_values(std::move(values), kUnits)), (std::vector<std::string>{"a", "<null>", "b"}));
}

TEST(ValuePasses, DistinctNonNullDropsEveryNull) {
    std::vector<Value> values{Value::null(), t("a"), Value::make_float(2.0), Value::make_int(2), Value::null(), t("a")};
    EXPECT_EQ(shown(distinct_non_null_values(std::move(values), kUnits)), (std::vector<std::string>{"a", "2"}));
}

TEST(ValuePasses, EveryKindHasItsName) {
    const std::vector<ScalarKind> kinds{ScalarKind::Boolean, ScalarKind::Integer, ScalarKind::Float,
                                        ScalarKind::Instant, ScalarKind::Duration, ScalarKind::Period,
                                        ScalarKind::Quantity, ScalarKind::Text};
    EXPECT_EQ(shown(column_kind_names(kinds)),
              (std::vector<std::string>{"boolean", "integer", "float", "instant", "duration", "period", "quantity",
                                        "text"}));
}

}  // namespace
}  // namespace tolvo
