#include <gtest/gtest.h>

#include <string>

#include "core/value/text.h"
#include "graph/falkordb/entity.h"
#include "graph/falkordb/target.h"

namespace tolvo::falkordb {
namespace {

using resp::RespValue;

RespValue bulk(std::string text) { return RespValue::of_bulk(std::move(text)); }

RespValue integer(std::int64_t n) {
    RespValue v;
    v.kind = RespValue::Kind::Integer;
    v.integer = n;
    return v;
}

RespValue array(std::vector<RespValue> items) {
    RespValue v;
    v.kind = RespValue::Kind::Array;
    v.items = std::move(items);
    return v;
}

// "id type labels… | name=value…", or "none".
std::string shown(const std::optional<GraphEntity>& e) {
    if (!e) return "none";
    std::string out = std::to_string(e->id) + " " + e->type.value_or("-");
    for (const std::string& label : e->labels) out += " " + label;
    out += " |";
    for (const auto& [name, value] : e->properties) out += " " + name + "=" + value_display(value);
    return out;
}

struct EntityCase {
    RespValue cell;
    std::string expected;
};

class Entities : public ::testing::TestWithParam<EntityCase> {};

TEST_P(Entities, Decode) { EXPECT_EQ(shown(falkor_entity(GetParam().cell)), GetParam().expected); }

const RespValue kId = array({bulk("id"), integer(7)});

INSTANTIATE_TEST_SUITE_P(
    Cases, Entities,
    ::testing::Values(
        EntityCase{array({kId, array({bulk("labels"), array({bulk("A"), integer(3), array({})})}),
                          array({bulk("properties"), array({array({bulk("n"), bulk("007")}), array({bulk("x")}),
                                                            array({integer(5), RespValue{}}), bulk("skip")})})}),
                   "7 - A 3 | n=007 5="},
        EntityCase{array({kId, array({bulk("type"), bulk("KNOWS")}), array({bulk("src_node"), integer(1)})}),
                   "7 KNOWS |"},
        // The later id, type and labels win; a later properties pair adds to the first.
        EntityCase{array({kId, array({bulk("id"), integer(9)}), array({bulk("labels"), array({bulk("A")})}),
                          array({bulk("labels"), array({bulk("B")})}),
                          array({bulk("properties"), array({array({bulk("a"), integer(1)})})}),
                          array({bulk("properties"), array({array({bulk("b"), integer(2)})})})}),
                   "9 - B | a=1 b=2"},
        EntityCase{array({kId, array({bulk("type"), array({})})}), "7 - |"},
        EntityCase{array({kId, bulk("not a pair"), array({bulk("labels")})}), "7 - |"},
        EntityCase{array({kId, array({})}), "none"},
        EntityCase{array({kId, array({array({}), integer(1)})}), "none"},
        EntityCase{array({array({bulk("id"), bulk("7")})}), "none"},
        EntityCase{array({array({bulk("id"), integer(-1)})}), "none"},
        EntityCase{bulk("node"), "none"}));

TEST(ReplyValues, StringsStayText) {
    for (const char* text : {"42", "007", "1e3", "nan", "true", "+5", " 1"}) {
        const Value v = falkor_reply_value(bulk(text));
        ASSERT_TRUE(v.is_text()) << text;
        EXPECT_EQ(v.as_text(), text);
    }
    EXPECT_EQ(falkor_reply_value(integer(-3)).as_int(), -3);
    EXPECT_TRUE(falkor_reply_value(RespValue{}).is_null());
    EXPECT_EQ(value_display(falkor_reply_value(array({bulk("a"), integer(1), array({})}))), "a, 1, ");
    EXPECT_EQ(*falkor_reply_text(integer(-12)), "-12");
    EXPECT_FALSE(falkor_reply_text(array({})));
}

struct TargetCase {
    std::string target;
    std::string expected;  // "address graph keys…", or the refusal
};

class FalkorTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(FalkorTargets, Read) {
    const auto got = read_falkor_target(GetParam().target);
    std::string text;
    if (got) {
        text = got->address + " " + got->graph + " [";
        for (const std::string& key : got->keys) text += key + ";";
        text += "]";
    } else {
        text = got.error().display();
    }
    EXPECT_EQ(text, GetParam().expected);
}

constexpr const char* kGrammar = " (expected falkor://[USER:PASS@]HOST[:PORT]/GRAPH[?key=PROP])";

INSTANTIATE_TEST_SUITE_P(
    Cases, FalkorTargets,
    ::testing::Values(
        TargetCase{"falkor://h/social", "redis://h social []"},
        TargetCase{"falkors://u:p@h:6380/social", "rediss://u:p@h:6380 social []"},
        TargetCase{"falkor://h/2/g/social", "redis://h/2/g social []"},
        TargetCase{"falkor://h/social?a=1&key=name,,title&key=x", "redis://h social [name;;title;]"},
        TargetCase{"falkor://h/social?key=", "redis://h social [;]"},
        TargetCase{"falkor://h/social?key=a/b", "redis://h social [a/b;]"},
        TargetCase{"falkor://h", std::string("falkordb target: falkor://h") + kGrammar},
        TargetCase{"falkor://u:pw@h/", std::string("falkordb target: falkor://u:***@h/") + kGrammar},
        TargetCase{"falkor://h/?x=/g", std::string("falkordb target: falkor://h/?x=/g") + kGrammar},
        TargetCase{"FALKOR://h/g", std::string("falkordb target: FALKOR://h/g") + kGrammar}));

}  // namespace
}  // namespace tolvo::falkordb
