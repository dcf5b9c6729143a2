// The owner of what a document holds of a table: the moment check at each query's first use,
// and the operations taken back when one ends by an exception.

#include <gtest/gtest.h>

#include <stdexcept>

#include "relational/held_rollback.h"
#include "relational/held_table.h"

namespace tolvo {
namespace {

RowStore two_rows() {
    RowStore rows(2);
    rows.append(FetchedRow{1, {Value::make_int(1), Value::make_text("a")}});
    rows.append(FetchedRow{2, {Value::make_int(2), Value::make_text("b")}});
    return rows;
}

HeldTable listed_table() {
    HeldTable held(2);
    HeldRollback rollback(held);
    held.store_first(rollback, two_rows());
    held.list(Listing::in_order(2));
    held.take_moment("m1");
    return held;
}

TEST(HeldTable, MeetsTheMomentAtEachQuerysFirstUseOfWhatItHolds) {
    HeldTable empty(2);
    int met = 0;
    auto meet = [&] { return ++met, true; };
    // Nothing held: nothing to bring to a moment, but the use is noted.
    empty.current(1, meet);
    EXPECT_EQ(met, 0);
    EXPECT_EQ(empty.view().used_query, 1u);

    HeldTable held = listed_table();
    for (std::uint64_t query : {1u, 1u, 2u, 2u, 2u, 3u}) held.current(query, meet);
    EXPECT_EQ(met, 3);
    EXPECT_EQ(held.view().used_query, 3u);
}

TEST(HeldTable, AMomentThatCannotBeHadLeavesTheUseUnnoted) {
    HeldTable held = listed_table();
    int met = 0;
    held.current(4, [&] { return ++met, false; });
    held.current(4, [&] { return ++met, false; });
    EXPECT_EQ(met, 2);
    EXPECT_EQ(held.view().used_query, 0u);
    held.current(4, [&] { return ++met, true; });
    held.current(4, [&] { return ++met, true; });
    EXPECT_EQ(met, 3);
    EXPECT_EQ(held.view().used_query, 4u);
}

TEST(HeldTable, LettingGoLeavesWhatATableNeverReadHolds) {
    HeldTable held = listed_table();
    held.note_asked(AskedKey{std::nullopt, "1"});
    EXPECT_TRUE(held.spend_keyed_call(5, 1));
    EXPECT_FALSE(held.spend_keyed_call(5, 1));
    held.current(5, [] { return true; });
    HeldRollback rollback(held);
    held.let_go(rollback);
    EXPECT_FALSE(held.holds());
    EXPECT_EQ(held.view().rows.width(), 2u);
    EXPECT_FALSE(held.view().moment);
    EXPECT_EQ(held.view().keyed_calls, 0u);
    // What the query used stays noted: the next road of the same query does not meet it again.
    EXPECT_EQ(held.view().used_query, 5u);
    // A new query has a keyed budget of its own.
    EXPECT_TRUE(held.spend_keyed_call(6, 1));
}

TEST(HeldTable, AnOperationEndedByAnExceptionIsTakenBack) {
    HeldTable held = listed_table();
    held.note_keyed(0, "1", nullptr);
    try {
        HeldRollback rollback(held);
        held.let_go(rollback);
        held.take_moment("m2");
        RowStore more(2);
        more.append(FetchedRow{3, {Value::make_int(3), Value::make_text("c")}});
        held.append(more, 0, [](std::uint32_t, std::string&) { return std::string_view("3"); });
        throw std::runtime_error("ran out");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(held.view().rows.size(), 2u);
    const std::optional<Value> kept = held.view().rows.cell(1, 1);
    ASSERT_TRUE(kept && kept->is_text());
    EXPECT_EQ(kept->as_text(), "b");
    ASSERT_TRUE(held.view().listing);
    EXPECT_EQ(held.view().listing->size(), 2u);
    EXPECT_EQ(held.view().moment, "m1");

    // One that completes keeps its changes.
    {
        HeldRollback rollback(held);
        held.set_aside("m3");
    }
    EXPECT_EQ(held.view().moment, "m3");
    EXPECT_EQ(held.view().findable_from, 2u);
}

}  // namespace
}  // namespace tolvo
