// A parsed query run over a JSON document through the run entry: the path starts at the
// document's root, each child step filters by its name test, and failures recorded during the
// run (also in a nested run) are what the caller reads after the entry returns.
#include <gtest/gtest.h>

#include <thread>

#include "core/syntax/parse/parser.h"
#include "exec/navigate/name_test.h"
#include "exec/run/entry.h"
#include "exec/run/shared_lists.h"
#include "formats/json/adapter.h"

namespace tolvo {
namespace {

constexpr const char* kStore = R"({"store": {"book": [{"title": "A"}, {"title": "B"}],
                                             "bicycle": {"color": "red"},
                                             "Books": {"count": 2}}})";

// Child steps only: enough to show where a path starts and which names pass. Anything else is
// recorded as a failure and ends the walk, as a stage body would.
QueryRunOutcome child_steps(const Query& query, const Adapter& adapter, NodeId start) {
    QueryRunOutcome outcome;
    if (query.branches.empty()) return outcome;
    const Branch& branch = query.branches.front();
    const Capsa first = new_capsa(start, std::nullopt);
    std::vector<NodeId> frontier = path_start_nodes(adapter, branch.anchor, start, first, nullptr);
    for (const PathItem& item : branch.steps) {
        const Step* step = item.as<Step>();
        if (!step || step->axis.kind != AxisKind::Child) {
            record_run_error("only child steps are walked here");
            return outcome;
        }
        std::vector<NodeId> next;
        for (NodeId node : frontier)
            for (NodeId child : adapter.children(node))
                if (node_matches_name_test(adapter, child, step->matcher)) next.push_back(child);
        frontier = std::move(next);
    }
    for (NodeId node : frontier) outcome.capsae.push_back(new_capsa(node, std::nullopt));
    return outcome;
}

// Runs the query text and gives the names of the result nodes, or the failure the run left.
struct RunOutput {
    std::vector<std::string> names;
    std::optional<std::string> failure;
};

RunOutput run_text(const JsonAdapter& adapter, const std::string& text, const QueryDriver& driver = child_steps) {
    RunOutput out;
    auto query = parse_query_text(text);
    EXPECT_TRUE(query) << text << ": " << query.error().display();
    if (!query) return out;
    RunEntryResult result = run_query_entry(*query, adapter, RunOptions{}, driver);
    out.failure = take_run_error();
    EXPECT_EQ(run_stack_depth(), 0u);
    if (const auto* nodes = std::get_if<std::vector<NodeId>>(&result))
        for (NodeId node : *nodes) out.names.push_back(adapter.name(node).value_or("<unnamed>"));
    return out;
}

struct NameTestCase {
    const char* query;
    std::vector<std::string> names;
};

class JsonRun : public ::testing::TestWithParam<NameTestCase> {};

TEST_P(JsonRun, NameTestsSelectChildren) {
    std::thread([] {
        auto adapter = parse_json(kStore);
        ASSERT_TRUE(adapter);
        RunOutput out = run_text(*adapter, GetParam().query);
        EXPECT_FALSE(out.failure) << *out.failure;
        EXPECT_EQ(out.names, GetParam().names) << GetParam().query;
    }).join();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRun,
    ::testing::Values(NameTestCase{"/store", {"store"}},
                      NameTestCase{"/store/book", {"book"}},
                      NameTestCase{"/store/books", {}},
                      NameTestCase{"/store/b*", {"book", "bicycle"}},
                      NameTestCase{"/store/*s", {"Books"}},
                      NameTestCase{"/store/(/cle$/)", {"bicycle"}},
                      NameTestCase{"/store/(/o/)", {"book", "Books"}},
                      NameTestCase{"/store/(/(?i)^b/)", {"book", "bicycle", "Books"}},
                      NameTestCase{"/store/*", {"book", "bicycle", "Books"}},
                      NameTestCase{"/store/book/*", {"0", "1"}},
                      NameTestCase{"/nothing/*", {}}));

TEST(JsonRun, DotTestPassesEveryChild) {
    auto adapter = parse_json(kStore);
    ASSERT_TRUE(adapter);
    const NodeId store = adapter->children(adapter->root()).front();
    std::vector<std::string> passed;
    for (NodeId child : adapter->children(store))
        if (node_matches_name_test(*adapter, child, Matcher::dot())) passed.push_back(*adapter->name(child));
    EXPECT_EQ(passed, (std::vector<std::string>{"book", "bicycle", "Books"}));
}

TEST(JsonRun, RecordedFailureIsReadAfterTheRun) {
    std::thread([] {
        auto adapter = parse_json(kStore);
        ASSERT_TRUE(adapter);
        RunOutput out = run_text(*adapter, "/store//book");
        EXPECT_EQ(out.failure, "only child steps are walked here");
        // The next run starts with an empty failure slot.
        EXPECT_FALSE(run_text(*adapter, "/store").failure);
    }).join();
}

TEST(JsonRun, FailureOfANestedRunFailsTheEnclosingRun) {
    std::thread([] {
        auto adapter = parse_json(kStore);
        ASSERT_TRUE(adapter);
        std::optional<std::string> seen_by_nested_caller;
        // The enclosing run answers normally, but runs a reflected query whose walk fails.
        auto enclosing = [&](const Query& query, const Adapter& a, NodeId start) {
            auto inner = parse_query_text("/store//book");
            run_query_entry(*inner, a, current_run_options(), child_steps);
            seen_by_nested_caller = take_run_error();
            return child_steps(query, a, start);
        };
        RunOutput out = run_text(*adapter, "/store", enclosing);
        EXPECT_EQ(seen_by_nested_caller, "only child steps are walked here");
        EXPECT_EQ(out.names, (std::vector<std::string>{"store"}));
        EXPECT_EQ(out.failure, "only child steps are walked here");
    }).join();
}

// Two documents issue the same node ids; within one run frame each answers with its own children.
TEST(JsonRun, ChildrenCacheNeverAnswersForAnotherDocument) {
    std::thread([] {
        auto first = parse_json(R"({"a": 1, "b": 2})");
        auto second = parse_json(R"({"x": [true]})");
        ASSERT_TRUE(first && second);
        ASSERT_EQ(first->root(), second->root());
        auto names = [](const Adapter& adapter, const NodeIdList& ids) {
            std::vector<std::string> out;
            for (NodeId id : ids) out.push_back(adapter.name(id).value_or("<unnamed>"));
            return out;
        };
        push_run_frame();
        EXPECT_EQ(names(*first, *cached_children(*first, first->root())), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(names(*second, *cached_children(*second, second->root())), (std::vector<std::string>{"x"}));
        EXPECT_EQ(cached_children(*first, first->root())->size(), 2u);
        pop_run_frame();
    }).join();
}

}  // namespace
}  // namespace tolvo
