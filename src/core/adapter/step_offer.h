// The predicate form that a step hands to its adapter as a `StepValueTest`: a
// property read by name compared with a literal; and how such a test holds
// for a value, as the executor would judge it.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "core/value/plain_compare.h"
#include "core/value/value.h"

namespace tolvo {

// A property read by name (`::name`, no steps, no anchor) compared with a
// literal, with any comparison operator: the property name, the operator and
// the literal, all borrowed from the predicate.
struct PropertyComparison {
    std::string_view property;
    CompareOp op = CompareOp::Eq;
    const Value* value = nullptr;
};
std::optional<PropertyComparison> property_comparison(const Predicate& predicate);

// The operator code of a `StepValueTest` for a comparison operator; none for
// the pattern operators.
std::optional<std::uint8_t> step_test_operator(CompareOp op);

// Operator codes from kSqlOrder on (form 1): the comparison `code - kSqlOrder` (0 to 5) as SQL
// orders the values it compares with a number: a null holds for none, every text (a blob read as
// one) is greater than every number, and numbers compare as the executor compares them.
inline constexpr std::uint8_t kSqlOrder = 8;

// The test a predicate offers an adapter: form 0 for an equality, form 1 for
// another comparison; none when the literal is null or a list, or the form is
// another.
std::optional<StepValueTest> offered_test(const Predicate& predicate);

// The comparison with a number in the form that keeps SQL's order of values, as a test with an
// operator code from kSqlOrder on: `((::p | json) == (/^"/) ? B : (::p op N))`, B being what
// the order answers for a text (true for ">", ">=", false for "<", "<=", "="), and for "!="
// `::p != null && (... ? true : (::p != N))`; none for any other condition.
std::optional<StepValueTest> sql_ordered_test(const Condition& condition);

// The test a count offers an adapter: `offered_test`, or the same through one
// reference (`::property-->::through` compared with a literal; the step after
// the arrow takes no label, traits, leaf test or brackets).
std::optional<StepValueTest> offered_count_test(const Predicate& predicate);

// Whether a comparison with the operator code `op` (0 to 5, as `step_test_operator` gives
// them) holds for a pair so judged; false for any other code.
inline bool holds(std::uint8_t op, const Judgement& j) {
    switch (op) {
    case 0: return j.equal;
    case 1: return !j.equal;
    case 2: return j.order == ValueOrder::Less;
    case 3: return j.order && *j.order != ValueOrder::Greater;
    case 4: return j.order == ValueOrder::Greater;
    case 5: return j.order && *j.order != ValueOrder::Less;
    default: return false;
    }
}

// Whether the test holds for a property value, judged as the executor judges
// it (a test from kSqlOrder on as the executor judges its predicate); none
// when the value or the literal is of a kind that takes rules of its own
// (time, quantities, lists, records, library values), or the operator is
// "*=".
std::optional<bool> offered_test_holds(const StepValueTest& test, const Value& value);

}  // namespace tolvo
