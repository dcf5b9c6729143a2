#include "exec/run/entry.h"

#include <gtest/gtest.h>

#include <thread>

namespace tolvo {
namespace {

class TwoLevelAdapter final : public Adapter {
public:
    NodeId root() const override { return 100; }
    std::vector<NodeId> children(NodeId node) const override {
        return node == 100 ? std::vector<NodeId>{1, 2, 3} : std::vector<NodeId>{};
    }
    std::optional<std::string> name(NodeId node) const override { return "n" + std::to_string(node); }
    std::optional<NodeId> parent(NodeId node) const override {
        if (node == 100) return std::nullopt;
        return NodeId{100};
    }
    std::optional<Value> metadata(NodeId, std::string_view) const override { return std::nullopt; }
};

// A driver that takes the children of the start node; `fail_at` records a failure there.
QueryDriver children_driver(std::optional<NodeId> fail_at = std::nullopt, bool topic_last = false) {
    return [=](const Query&, const Adapter& adapter, NodeId start) {
        QueryRunOutcome outcome;
        for (NodeId child : adapter.children(start)) {
            if (fail_at && child == *fail_at) record_run_error("request failed at " + std::to_string(child));
            outcome.capsae.push_back(new_capsa(child, std::nullopt));
        }
        if (topic_last && !outcome.capsae.empty()) outcome.capsae.back().topic = Value::make_int(9);
        return outcome;
    };
}

template <class F>
void on_fresh_thread(F body) {
    std::thread(body).join();
}

TEST(RunEntry, NodeResultsInCapsaOrder) {
    on_fresh_thread([] {
        TwoLevelAdapter adapter;
        RunEntryResult result = run_query_entry(Query{}, adapter, RunOptions{}, children_driver());
        ASSERT_EQ(result.index(), 0u);
        EXPECT_EQ(std::get<0>(result), (std::vector<NodeId>{1, 2, 3}));
        EXPECT_FALSE(take_run_error());
        EXPECT_EQ(run_stack_depth(), 0u);
    });
}

TEST(RunEntry, EmptyResultIsNodes) {
    on_fresh_thread([] {
        TwoLevelAdapter adapter;
        auto none = [](const Query&, const Adapter&, NodeId) { return QueryRunOutcome{}; };
        RunEntryResult result = run_query_entry(Query{}, adapter, RunOptions{}, none);
        ASSERT_EQ(result.index(), 0u);
        EXPECT_TRUE(std::get<0>(result).empty());
    });
}

TEST(RunEntry, OneTopicMakesValuesWithNullForTheRest) {
    on_fresh_thread([] {
        TwoLevelAdapter adapter;
        RunEntryResult result = run_query_entry(Query{}, adapter, RunOptions{}, children_driver(std::nullopt, true));
        ASSERT_EQ(result.index(), 1u);
        const ValueList& values = std::get<1>(result);
        ASSERT_EQ(values.size(), 3u);
        EXPECT_TRUE(values[0].is_null());
        EXPECT_TRUE(values_equal(values[2], Value::make_int(9)));
    });
}

TEST(RunEntry, FlagReadsNodesAsValues) {
    CapsaList capsae{new_capsa(1, std::nullopt)};
    RunEntryResult result = collect_run_results(std::move(capsae), true);
    ASSERT_EQ(result.index(), 1u);
    EXPECT_TRUE(std::get<1>(result)[0].is_null());
}

TEST(RunEntry, RunsInItsOwnFrameWithTheGivenOptions) {
    on_fresh_thread([] {
        TwoLevelAdapter adapter;
        RunOptions options;
        options.now = RunInstant{1700000000, 0};
        std::size_t depth_inside = 0;
        std::optional<RunInstant> now_inside;
        auto probe = [&](const Query&, const Adapter&, NodeId start) {
            depth_inside = run_stack_depth();
            now_inside = run_now();
            EXPECT_EQ(start, 100u);
            return QueryRunOutcome{};
        };
        push_run_frame();  // an enclosing frame: the entry stacks on top and restores the depth
        run_query_entry(Query{}, adapter, options, probe);
        EXPECT_EQ(depth_inside, 2u);
        EXPECT_EQ(now_inside, options.now);
        EXPECT_EQ(run_stack_depth(), 1u);
        pop_run_frame();
    });
}

TEST(RunEntry, FailureIsReadableAfterTheEntryReturns) {
    on_fresh_thread([] {
        TwoLevelAdapter adapter;
        RunEntryResult result = run_query_entry(Query{}, adapter, RunOptions{}, children_driver(NodeId{2}));
        EXPECT_EQ(std::get<0>(result).size(), 3u);  // the caller replaces this result
        EXPECT_EQ(take_run_error(), "request failed at 2");
        EXPECT_FALSE(take_run_error());
        EXPECT_EQ(run_stack_depth(), 0u);
    });
}

TEST(RunEntry, FirstOfSeveralFailuresWinsEvenAfterItems) {
    on_fresh_thread([] {
        TwoLevelAdapter adapter;
        auto failing_twice = [](const Query&, const Adapter& a, NodeId start) {
            QueryRunOutcome outcome;
            for (NodeId child : a.children(start)) {
                outcome.capsae.push_back(new_capsa(child, std::nullopt));
                if (child != 2) record_run_error("request failed at " + std::to_string(child));
            }
            return outcome;
        };
        run_query_entry(Query{}, adapter, RunOptions{}, failing_twice);
        EXPECT_EQ(take_run_error(), "request failed at 1");
        EXPECT_FALSE(take_run_error());
    });
}

TEST(RunEntry, UnwindingRunStillPopsItsFrame) {
    on_fresh_thread([] {
        TwoLevelAdapter adapter;
        auto throwing = [](const Query&, const Adapter&, NodeId) -> QueryRunOutcome {
            record_run_error("before unwinding");
            push_run_frame();  // a nested frame left open by the failing code
            throw std::runtime_error("x");
        };
        EXPECT_THROW(run_query_entry(Query{}, adapter, RunOptions{}, throwing), std::runtime_error);
        EXPECT_EQ(run_stack_depth(), 0u);
        EXPECT_EQ(take_run_error(), "before unwinding");
    });
}

TEST(RunEntry, ConsecutiveRunsStartFresh) {
    on_fresh_thread([] {
        TwoLevelAdapter adapter;
        run_query_entry(Query{}, adapter, RunOptions{}, children_driver(NodeId{1}));
        run_query_entry(Query{}, adapter, RunOptions{}, children_driver());
        EXPECT_FALSE(take_run_error());  // the second run's frame replaced the first
    });
}

}  // namespace
}  // namespace tolvo
