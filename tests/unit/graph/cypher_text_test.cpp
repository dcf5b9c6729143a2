#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "graph/cypher/graph_table.h"
#include "core/value/text.h"
#include "graph/cypher/text.h"

namespace tolvo::cypher {
namespace {

struct IdentCase {
    std::string name;
    std::string quoted;
};

class Ident : public ::testing::TestWithParam<IdentCase> {};

TEST_P(Ident, Quotes) { EXPECT_EQ(cypher_ident(GetParam().name), GetParam().quoted); }

INSTANTIATE_TEST_SUITE_P(Cases, Ident,
                         ::testing::Values(IdentCase{"Person", "`Person`"}, IdentCase{"a`b", "`a``b`"},
                                           IdentCase{"", "``"}, IdentCase{"``", "``````"}));

struct LiteralCase {
    Value value;
    std::string literal;
};

class Literal : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(Literal, Writes) { EXPECT_EQ(cypher_literal(GetParam().value), GetParam().literal); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Literal,
    ::testing::Values(
        LiteralCase{Value::make_text("it's"), "'it\\'s'"}, LiteralCase{Value::make_text("a\\b"), "'a\\\\b'"},
        // The backslash is doubled first, then the quote escaped.
        LiteralCase{Value::make_text("\\'"), "'\\\\\\''"}, LiteralCase{Value::make_text("a\nb"), "'a\nb'"},
        LiteralCase{Value::null(), "''"}, LiteralCase{Value::make_int(-5), "-5"},
        LiteralCase{Value::make_int(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        LiteralCase{Value::make_float(2.0), "2"}, LiteralCase{Value::make_float(2.5), "2.5"},
        LiteralCase{Value::make_bool(true), "true"},
        LiteralCase{Value::make_float(1e21), "1000000000000000000000"},
        LiteralCase{Value::make_float(1e23), "100000000000000000000000"},
        LiteralCase{Value::make_float(1e-7), "0.0000001"}, LiteralCase{Value::make_float(-0.0), "-0"},
        LiteralCase{Value::make_float(std::nan("")), "NaN"},
        LiteralCase{Value::make_float(-std::numeric_limits<double>::infinity()), "-inf"},
        LiteralCase{make_list_value({Value::make_int(1), Value::make_text("x")}), "'1, x'"}));

struct NameMatchCase {
    std::vector<std::string> keys;
    Value value;
    std::string condition;
    Value parameter;
};

class NameMatching : public ::testing::TestWithParam<NameMatchCase> {};

// The value is bound, never written into the condition; a node is found by
// the first key it holds, as it is named.
TEST_P(NameMatching, ComparesWithTheParameter) {
    const NameMatch match = name_match(GetParam().keys, GetParam().value);
    EXPECT_EQ(match.condition, GetParam().condition);
    EXPECT_EQ(match.parameter.kind(), GetParam().parameter.kind());
    EXPECT_EQ(value_display(match.parameter), value_display(GetParam().parameter));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameMatching,
    ::testing::Values(
        NameMatchCase{{"name"}, Value::make_text("it's"), "m.`name` = $v", Value::make_text("it's")},
        NameMatchCase{{"name", "ti`tle"}, Value::make_int(7), "coalesce(m.`name`, m.`ti``tle`) = $v",
                      Value::make_int(7)},
        NameMatchCase{{"a", "b", "c"}, Value::make_float(1e23), "coalesce(m.`a`, m.`b`, m.`c`) = $v",
                      Value::make_float(1e23)},
        // Without keys a node is named by its id in decimal: that text finds it.
        NameMatchCase{{}, Value::make_int(12), "id(m) = toInteger($v)", Value::make_text("12")},
        NameMatchCase{{}, Value::make_text("x'y"), "id(m) = toInteger($v)", Value::make_text("x'y")}));

TEST(KeyTerms, InKeyOrder) {
    EXPECT_EQ(key_terms({}), "");
    EXPECT_EQ(key_terms({"b", "a"}), "m.`b`, m.`a`");
    EXPECT_EQ(key_name_term({"b"}), "m.`b`");
    EXPECT_EQ(key_name_term({"b", "a"}), "coalesce(m.`b`, m.`a`)");
}

TEST(EdgeMatchQuery, BothDirections) {
    EXPECT_EQ(edge_match_query("id(n) = 7", false),
              "MATCH (n)-[r]->(m) WHERE id(n) = 7 RETURN r, m ORDER BY type(r), id(m)");
    EXPECT_EQ(edge_match_query("id(n) = 7", true),
              "MATCH (n)<-[r]-(m) WHERE id(n) = 7 RETURN r, m ORDER BY type(r), id(m)");
}

TEST(EdgeCache, StoredEmptyListIsNotMissing) {
    EdgeCache cache;
    cache.insert(5, false, {});
    ASSERT_TRUE(cache.get(5, false));
    EXPECT_TRUE(cache.get(5, false)->empty());
    EXPECT_FALSE(cache.get(5, true));
}

TEST(LinkPropertyCache, FirstRecordedStays) {
    LinkPropertyCache cache;
    cache.record("KNOWS", 4, 5, {{"w", Value::make_int(1)}});
    cache.record("KNOWS", 4, 5, {{"w", Value::make_int(2)}});
    ASSERT_NE(cache.find("KNOWS", 4, 5), nullptr);
    EXPECT_EQ(cache.find("KNOWS", 4, 5)->front().second.as_int(), 1);
    EXPECT_EQ(cache.find("KNOWS", 5, 4), nullptr);
    cache.replace("KNOWS", 4, 5, {});
    EXPECT_TRUE(cache.find("KNOWS", 4, 5)->empty());
}

TEST(GraphTable, NamesParentsAndLocators) {
    GraphTable table({"L", "M"}, {"name", "title"});
    EXPECT_EQ(table.locator(0), "/");
    EXPECT_EQ(table.locator(2), "/M");
    // Named by the first key it holds; a null key value names it by the empty text.
    const NodeId titled = table.intern("e1", {"M", "L"}, {{"title", Value::make_text("T")}}, "1");
    const NodeId slashed = table.intern("e2", {"L"}, {{"name", Value::make_text("a/b")}}, "2");
    const NodeId nulled = table.intern("e3", {"L"}, {{"name", Value::null()}, {"title", Value::make_text("x")}}, "3");
    const NodeId orphan = table.intern("e4", {"New"}, {}, "4");
    EXPECT_EQ(table.locator(titled), "/M/T");
    EXPECT_EQ(table.locator(slashed), "/L/a/b");
    EXPECT_EQ(table.locator(nulled), "/L/");
    EXPECT_EQ(table.locator(orphan), "/4");
    EXPECT_EQ(table.reference_label(titled), "M");
    EXPECT_FALSE(table.reference_label(orphan));
    EXPECT_FALSE(table.property(nulled, "name"));
    // A node met again keeps its first entry.
    EXPECT_EQ(table.intern("e1", {"L"}, {}, "x"), titled);
    EXPECT_EQ(table.traits(titled), (std::vector<std::string>{"M", "L"}));
    EXPECT_EQ(table.traits(1), (std::vector<std::string>{"label"}));
}

}  // namespace
}  // namespace tolvo::cypher
