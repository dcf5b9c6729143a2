// What a query tells the source it reads of its path's last step's nodes: a list only where the
// rest of the query reads nothing of those nodes but the named properties, and then every read
// the run makes of them is of a property on the list.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/adapter/adapter.h"
#include "exec/run/macro_expansion.h"
#include "exec/run/query_run.h"

namespace tolvo::step_reads_test {
namespace {

// The root holds a table t of four rows, each with the properties a to d. Every read of a row's
// content is logged by what it read, with the list the step's request for the rows carried.
class RowsAdapter final : public Adapter {
public:
    std::vector<NodeId> children(NodeId node) const override {
        if (node == 0) return {kTable};
        if (node != kTable) return {};
        return {2, 3, 4, 5};
    }
    std::optional<std::string> name(NodeId node) const override {
        if (node == 0) return std::nullopt;
        return node == kTable ? "t" : "r" + std::to_string(node);
    }
    std::optional<NodeId> parent(NodeId node) const override {
        if (node == 0) return std::nullopt;
        return node == kTable ? 0 : kTable;
    }
    std::optional<Value> metadata(NodeId node, std::string_view key) const override {
        if (row(node)) reads.insert(":" + std::string(key));
        return std::nullopt;
    }
    std::optional<Value> property(NodeId node, std::string_view key) const override {
        if (!row(node)) return std::nullopt;
        reads.insert(std::string(key));
        if (key.size() != 1 || key[0] < 'a' || key[0] > 'd') return std::nullopt;
        return Value::make_int(static_cast<std::int64_t>(node) * 10 + (key[0] - 'a'));
    }
    PropertyList properties(NodeId node) const override {
        if (row(node)) reads.insert("(all)");
        return {};
    }
    std::optional<Value> default_value(NodeId node) const override {
        if (row(node)) reads.insert("(value)");
        return std::nullopt;
    }
    std::optional<StepCandidates> children_for_step(NodeId node, const StepRequest& request) const override {
        if (node == kTable) told = request.reads;
        return Adapter::children_for_step(node, request);
    }

    mutable std::optional<std::vector<std::string>> told;
    mutable std::set<std::string> reads;

private:
    static constexpr NodeId kTable = 1;
    static bool row(NodeId node) { return node >= 2 && node <= 5; }
};

using Told = std::optional<std::vector<std::string>>;

struct Case {
    const char* query;
    Told told;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.query; }

class StepReads : public ::testing::TestWithParam<Case> {};

TEST_P(StepReads, TheListHoldsEveryPropertyTheRunReads) {
    const Case& c = GetParam();
    auto adapter = std::make_shared<RowsAdapter>();
    const RunOptions options;
    const MacroRunner runner = make_macro_runner();
    auto prepared = prepare_query(c.query, {}, adapter, options, &runner);
    ASSERT_TRUE(prepared) << prepared.error().display();
    auto outcome = execute_prepared(*prepared, *adapter, options);
    ASSERT_TRUE(outcome) << outcome.error().display();
    EXPECT_EQ(adapter->told, c.told);
    if (!adapter->told) return;
    for (const std::string& read : adapter->reads)
        EXPECT_NE(std::find(adapter->told->begin(), adapter->told->end(), read), adapter->told->end())
            << read << " was read of the rows, and not told";
}

using V = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Known, StepReads,
    ::testing::Values(
        Case{"/t/* @| count", V{}}, Case{"/t/*::a", V{"a"}}, Case{"/t/*::a @| json", V{"a"}},
        Case{"/t/*[::a > 21][1] | ::b", V{"a", "b"}}, Case{"/t/*::a | [::b > 1] | $_ + ::c", V{"a", "b", "c"}},
        Case{"/t/* | [::c] @| [1] | ::a", V{"c", "a"}}, Case{"/t/* | (::a > 1 ? ::b : -::c)", V{"a", "b", "c"}},
        Case{"/t/* | \"${::a}-${::b:-::c}\"", V{"a", "b", "c"}}, Case{"/t/* | @(::a; $ord)", V{"a"}},
        Case{"/t/* | %(x = ::a; ::b) @| jsonl", V{"a", "b"}}, Case{"/t/* | %%(x = ::a)", V{"a"}},
        Case{"/t/* | %(@(::a) = @(::b))", V{"a", "b"}}, Case{"/t/* | %(x = ::a) | %%(y = ::b)", V{"a", "b"}},
        Case{"/t/* @| sort_by(::a) | ::b", V{"a", "b"}}, Case{"/t/* @| top(1, ::a) | ::b", V{"a", "b"}},
        Case{"/t/* @| min_by(::a) | ::b", V{"a", "b"}}, Case{"/t/* @| unique_by(::a) | ::b", V{"a", "b"}},
        Case{"/t/* @| first(2) @| reverse | ::a", V{"a"}}, Case{"/t/* | ::a @| last | ::b", V{"a", "b"}},
        Case{"/t/* @| group(::a) | count | %(k = $.a; n = $_)", V{"a"}},
        Case{"/t/* | ::a @| unique", V{"a"}}, Case{"/t/* | ::a @| mean", V{"a"}},
        Case{"/t/* | ::a @| join", V{"a"}}, Case{"/t/* | %(x = ::a) @| csv", V{"a"}}));

// The rows themselves, or a read the list cannot name, leave the source to read the rows whole.
INSTANTIATE_TEST_SUITE_P(
    Unknown, StepReads,
    ::testing::Values(Case{"/t/*", std::nullopt}, Case{"/t/* | [::a > 1]", std::nullopt},
                      Case{"/t/* @| sort_by(::a)", std::nullopt}, Case{"/t/* | $_", std::nullopt},
                      Case{"/t/* | :::name", std::nullopt}, Case{"/t/* | ::a | :::name", std::nullopt},
                      Case{"/t/* | /x::a", std::nullopt}, Case{"/t/*[/x] | ::a", std::nullopt},
                      Case{"/t/* | _::a", std::nullopt}, Case{"/t/* | .p | ::a", std::nullopt},
                      Case{"/t/* | ::a @| count | ::b", std::nullopt},
                      Case{"/t/* @| group(::a) | count | $_ + ::b", std::nullopt},
                      Case{"/t/* | ::a @| sum | [::b]", std::nullopt}, Case{"/t/* | ::a $| ::b", std::nullopt},
                      Case{"/t/* | (::a ?= 1 ? 2 : 3)", std::nullopt}));

}  // namespace
}  // namespace tolvo::step_reads_test
