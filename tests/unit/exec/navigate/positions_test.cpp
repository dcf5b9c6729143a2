#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exec/navigate/positions.h"

namespace tolvo {
namespace {

Predicate at(std::int64_t i) { return Predicate{i}; }
Predicate span_of(std::optional<std::int64_t> from, std::optional<std::int64_t> to) {
    return Predicate{PredicateSlice{from, to}};
}

struct PositionCase {
    const char* written;
    Predicate bracket;
    std::vector<NodeId> kept;  // positions of a five-element list
};

TEST(Positions, BracketsOverFiveElements) {
    const std::vector<PositionCase> cases = {
        {"[2]", at(2), {2}},
        {"[-1]", at(-1), {5}},
        {"[-5]", at(-5), {1}},
        {"[0]", at(0), {}},
        {"[6]", at(6), {}},
        {"[-6]", at(-6), {}},
        {"[min]", at(INT64_MIN), {}},
        {"[2..4]", span_of(2, 4), {2, 3, 4}},
        {"[..3]", span_of(std::nullopt, 3), {1, 2, 3}},
        {"[4..]", span_of(4, std::nullopt), {4, 5}},
        {"[-2..]", span_of(-2, std::nullopt), {4, 5}},
        {"[..-2]", span_of(std::nullopt, -2), {1, 2, 3, 4}},
        {"[..-1]", span_of(std::nullopt, -1), {1, 2, 3, 4, 5}},
        {"[-1..]", span_of(-1, std::nullopt), {5}},
        {"[..]", span_of(std::nullopt, std::nullopt), {1, 2, 3, 4, 5}},
        {"[0..2]", span_of(0, 2), {1, 2}},
        {"[-9..2]", span_of(-9, 2), {1, 2}},
        {"[2..99]", span_of(2, 99), {2, 3, 4, 5}},
        {"[-1..-1]", span_of(-1, -1), {5}},
        {"[4..2]", span_of(4, 2), {}},
        {"[3..0]", span_of(3, 0), {}},
        {"[..0]", span_of(std::nullopt, 0), {}},
        {"[-9..-7]", span_of(-9, -7), {}},
        {"[min..max]", span_of(INT64_MIN, INT64_MAX), {1, 2, 3, 4, 5}},
        {"[max..]", span_of(INT64_MAX, std::nullopt), {}},
    };
    for (const PositionCase& c : cases)
        EXPECT_EQ(select_nodes_by_position({1, 2, 3, 4, 5}, c.bracket), c.kept) << c.written;
}

TEST(Positions, EmptyListAndConditionBrackets) {
    EXPECT_TRUE(select_nodes_by_position({}, at(1)).empty());
    EXPECT_TRUE(select_nodes_by_position({}, span_of(std::nullopt, std::nullopt)).empty());
    Predicate condition{Condition{ValueCond{Expr::topic()}}};
    EXPECT_EQ(select_nodes_by_position({3, 1, 2}, condition), (std::vector<NodeId>{3, 1, 2}));
}

TEST(Positions, KeptCapsaeAreMovedWhole) {
    CapsaList capsae;
    for (NodeId n = 1; n <= 3; ++n) {
        Capsa c = new_capsa(n, Value::make_int(static_cast<std::int64_t>(n) * 10));
        c.provenance = provenance_of_node(n, 4);
        c.marks.push_back({std::string("m"), n});
        capsae.push_back(std::move(c));
    }
    CapsaList kept = select_capsae_by_position(std::move(capsae), at(-1));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].node, 3u);
    EXPECT_EQ(kept[0].topic->as_int(), 30);
    EXPECT_EQ(kept[0].provenance.entries, (std::vector<ProvenanceEntry>{{3, 4}}));
    EXPECT_EQ(kept[0].marks, (std::vector<MarkEntry>{{std::string("m"), 3}}));
}

}  // namespace
}  // namespace tolvo
