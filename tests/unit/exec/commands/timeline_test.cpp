// The timeline command: the running anchor over the read times, the record topics it writes, and
// whole queries over JSON.
#include "exec/commands/timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/query_lines.h"

namespace tolvo {
namespace {

Value text(const char* t) { return Value::make_text(t); }

// A point as "when/from": the period's text or "-", the anchor's source or "-".
std::string shown(const TimelinePoint& p) {
    std::string when =
        p.grain == kUnresolvedGrain ? "-" : format_at_grain(Period{p.seconds, static_cast<Grain>(p.grain)});
    return when + "/" + (p.anchored ? std::to_string(p.anchor_position) : "-");
}

struct PointsCase {
    const char* name;
    std::vector<TimelineEntry> entries;
    bool forward;
    std::vector<std::string> expected;
};

class Points : public testing::TestWithParam<PointsCase> {};

TEST_P(Points, FollowTheAnchor) {
    const PointsCase& c = GetParam();
    std::vector<std::string> got;
    for (const TimelinePoint& p : timeline_points(c.entries, c.forward)) got.push_back(shown(p));
    EXPECT_EQ(got, c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Anchors, Points,
    testing::Values(
        PointsCase{"empty", {}, false, {}},
        PointsCase{"offset after a date", {{text("2024-05-01"), {}}, {text("+P1D"), {}}}, false,
                   {"2024-05-01/-", "2024-05-02/1"}},
        PointsCase{"follows the latest time, backwards too",
                   {{text("2024-05-10"), {}}, {text("2024-05-01"), {}}, {text("+P1D"), {}}},
                   false,
                   {"2024-05-10/-", "2024-05-01/-", "2024-05-02/2"}},
        PointsCase{"forward never moves back",
                   {{text("2024-05-10"), {}}, {text("2024-05-01"), {}}, {text("+P1D"), {}}},
                   true,
                   {"2024-05-10/-", "2024-05-01/-", "2024-05-11/1"}},
        // The overlapping later time (the month holds the anchor's day) moves the anchor.
        PointsCase{"forward takes an overlapping time",
                   {{text("2024-05-10"), {}}, {text("2024-05"), {}}, {text("+P1M"), {}}},
                   true,
                   {"2024-05-10/-", "2024-05/-", "2024-06/2"}},
        PointsCase{"a relative first time has no anchor",
                   {{text("+P1D"), {}}, {text("T10"), {}}, {text("2024-05-17"), {}}, {text("T10"), {}}},
                   false,
                   {"-/-", "-/-", "2024-05-17/-", "2024-05-17T10/3"}},
        PointsCase{"an unreadable time leaves the anchor",
                   {{text("2024-05-17"), {}}, {text("soon"), {}}, {Value::null(), {}}, {text("-1FR"), {}}},
                   false,
                   {"2024-05-17/-", "-/-", "-/-", "2024-05-10/1"}},
        PointsCase{"patterns look forward on request",
                   {{text("2024-05-15"), {}}, {text("XXXX-01-01"), {}}}, true,
                   {"2024-05-15/-", "2025-01-01/1"}},
        PointsCase{"an integer is a year, a record's value field is read",
                   {{Value::make_int(2024), {}},
                    {Value::make_record({{"x", text("a")}, {"value", text("+P1Y")}}), {}},
                    {Value::make_record({{"x", text("2024")}}), {}}},
                   false,
                   {"2024/-", "2025/1", "-/-"}}));

INSTANTIATE_TEST_SUITE_P(
    AnchorValues, Points,
    testing::Values(
        // Equal anchor values are read once and the anchor moves with the times; a new value
        // resets it.
        PointsCase{"shared and changed anchor values",
                   {{text("+P1D"), text("2024-05-15")},
                    {text("+P1D"), text("2024-05-15")},
                    {text("T10"), text("2024-06-01")}},
                   false,
                   {"2024-05-16/0", "2024-05-17/1", "2024-06-01T10/0"}},
        PointsCase{"a null anchor value clears the anchor once",
                   {{text("2024-05-15"), text("2024-01-01")},
                    {text("+P1D"), Value::null()},
                    {text("2024-05-20"), Value::null()},
                    {text("+P1D"), Value::null()}},
                   false,
                   {"2024-05-15/-", "-/-", "2024-05-20/-", "2024-05-21/3"}},
        PointsCase{"an anchor value that is no time",
                   {{text("+P1D"), text("someday")}, {text("+P1D"), text("2024-02-28")}}, false,
                   {"-/-", "2024-02-29/0"}},
        PointsCase{"an instant anchor at its grain",
                   {{text("T10:30"), Value::make_int(2024)}, {text("T10:30"), text("2024-05-17T08:00:00Z")}},
                   false,
                   {"-/-", "2024-05-17T10:30/0"}}));

struct LabelCase {
    Value value;
    std::optional<std::string> expected;
};

class Labels : public testing::TestWithParam<LabelCase> {};

TEST_P(Labels, Read) { EXPECT_EQ(timeline_label(GetParam().value), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Values, Labels,
    testing::Values(LabelCase{text("1 May"), "1 May"}, LabelCase{Value::make_int(1899), "1899"},
                    LabelCase{Value::make_record({{"value", text("1 May")}}), "1 May"},
                    LabelCase{Value::make_record({{"value", Value::make_int(1899)}, {"value", text("x")}}), "1899"},
                    LabelCase{Value::make_record({{"when", text("2024")}}), std::nullopt},
                    LabelCase{Value::make_record({{"value", Value::make_bool(true)}}), std::nullopt},
                    LabelCase{make_list_value({text("2024")}), std::nullopt},
                    LabelCase{Value::null(), std::nullopt}));

class TimelineTopics : public testing::Test {
protected:
    void SetUp() override {
        push_run_frame();
        set_current_ord(0, 4);
    }
    void TearDown() override { pop_run_frame(); }
};

std::vector<std::string> names_of(const Value& record) {
    std::vector<std::string> out;
    for (const RecordEntry& field : record.as_record()) out.push_back(field.name);
    return out;
}

TEST_F(TimelineTopics, ATextBecomesValueWhenFrom) {
    CapsaList capsae{new_capsa(3, text("2024-05-01"))};
    const Period day = *parse_calendar_text("2024-05-02");
    const TimelinePoint point{day.start, static_cast<std::uint8_t>(Grain::Day), 1, 2};
    CapsaList out = write_timeline_topics(std::move(capsae), {{text("2024-05-01"), text("ignored")}}, {point});
    ASSERT_EQ(out.size(), 1u);
    const Value& topic = *out[0].topic;
    EXPECT_EQ(names_of(topic), (std::vector<std::string>{"value", "when", "from"}));
    EXPECT_TRUE(values_equal(topic.as_record()[0].value, text("2024-05-01")));
    EXPECT_TRUE(values_equal(topic.as_record()[1].value, Value::make_period(day)));
    EXPECT_TRUE(values_equal(topic.as_record()[2].value, Value::make_int(2)));
}

TEST_F(TimelineTopics, OldWhenAndFromGiveWayOthersKeepTheirOrder) {
    Value value = Value::make_record({{"when", text("old")},
                                      {"b", Value::make_int(1)},
                                      {"from", Value::make_int(9)},
                                      {"a", Value::make_int(2)},
                                      {"when", text("older")}});
    CapsaList out = write_timeline_topics({new_capsa(3, value)}, {{value, {}}}, {TimelinePoint{}});
    const Value& topic = *out[0].topic;
    EXPECT_EQ(names_of(topic), (std::vector<std::string>{"b", "a", "when", "from"}));
    EXPECT_TRUE(topic.as_record()[2].value.is_null());
    EXPECT_TRUE(topic.as_record()[3].value.is_null());
}

TEST_F(TimelineTopics, GroupsLoseMembersNodeCapsaeTakeTheirNode) {
    Capsa group = new_capsa(5, text("g"));
    group.provenance = provenance_of_node(11, 1);
    group.members = CapsaList(1, new_capsa(6, text("m")));
    Capsa node = new_capsa(7, std::nullopt);
    node.provenance = provenance_of_node(12, 1);
    node.members = CapsaList(1, new_capsa(8, std::nullopt));
    CapsaList out = write_timeline_topics({std::move(group), std::move(node)}, {{text("g"), {}}, {text("x"), {}}},
                                          {TimelinePoint{}, TimelinePoint{}});
    ASSERT_EQ(out.size(), 2u);
    for (const Capsa& c : out) {
        EXPECT_TRUE(c.members.empty());
        ASSERT_TRUE(c.topic && c.topic->is_record());
    }
    EXPECT_EQ(out[0].provenance.entries, provenance_of_node(11, 1).entries);
    EXPECT_EQ(out[1].provenance.entries, provenance_of_node(7, current_ord()).entries);
    EXPECT_EQ(out[1].node, 7u);
}

constexpr const char* kEvents = R"({"ev": [{"t": "2024-05-10", "d": "2024-05-15"}, {"t": "2024-05-01", "d": "2024-05-15"},
                                           {"t": "+P1D", "d": "2024-05-15"}, {"t": "XXXX-01-01", "d": "2024-05-15"}],
                                     "days": {"2024-05-01": 1, "+P1D": 2, "T10": 3},
                                     "y": [2024, "-1FR", null]})";

struct QueryCase {
    const char* query;
    std::vector<std::string> lines;
};

class TimelineQueries : public testing::TestWithParam<QueryCase> {};

TEST_P(TimelineQueries, Lines) {
    const QueryCase& c = GetParam();
    EXPECT_EQ(run_lines(c.query, kEvents), c.lines) << c.query;
}

INSTANTIATE_TEST_SUITE_P(
    OverJson, TimelineQueries,
    testing::Values(
        QueryCase{"/ev/* | ::t @| timeline($_)",
                  {R"(%(value = "2024-05-10"; when = 2024-05-10; from = null))",
                   R"(%(value = "2024-05-01"; when = 2024-05-01; from = null))",
                   R"(%(value = "+P1D"; when = 2024-05-02; from = 2))",
                   R"(%(value = "XXXX-01-01"; when = 2024-01-01; from = 3))"}},
        QueryCase{"/ev/* @| timeline(::t; forward) @| json",
                  {R"([{"value": "2024-05-10", "when": "2024-05-10", "from": null}, )"
                   R"({"value": "2024-05-01", "when": "2024-05-01", "from": null}, )"
                   R"({"value": "+P1D", "when": "2024-05-11", "from": 1}, )"
                   R"({"value": "XXXX-01-01", "when": "2025-01-01", "from": 3}])"}},
        // The anchor value is read once; the times then carry the anchor along.
        QueryCase{"/ev/* | ::d | .d | ::t @| timeline($_; $.d)",
                  {R"(%(value = "2024-05-10"; when = 2024-05-10; from = null))",
                   R"(%(value = "2024-05-01"; when = 2024-05-01; from = null))",
                   R"(%(value = "+P1D"; when = 2024-05-02; from = 2))",
                   R"(%(value = "XXXX-01-01"; when = 2024-01-01; from = 3))"}},
        QueryCase{"/ev/2 @| timeline(::t; ::d)", {R"(%(value = "+P1D"; when = 2024-05-16; from = 0))"}},
        QueryCase{"/ev/3 @| timeline(::t; ::d; forward)",
                  {R"(%(value = "XXXX-01-01"; when = 2025-01-01; from = 0))"}},
        // Node capsae read their names.
        QueryCase{"/days/* @| timeline",
                  {R"(%(value = "2024-05-01"; when = 2024-05-01; from = null))",
                   R"(%(value = "+P1D"; when = 2024-05-02; from = 1))",
                   R"(%(value = "T10"; when = 2024-05-02T10; from = 2))"}},
        QueryCase{"/y/* @| timeline(::)",
                  {"%(value = 2024; when = 2024; from = null)", "%(value = \"-1FR\"; when = null; from = null)",
                   "%(value = null; when = null; from = null)"}},
        // "forward" before the last argument is an ordinary literal: no time.
        QueryCase{"/y/0 @| timeline(forward; ::)", {R"(%(value = "forward"; when = null; from = null))"}},
        QueryCase{"/nothing/* @| timeline", {}},
        QueryCase{"/ev/* @| timeline(::t) @| count", {"4"}},
        QueryCase{"/ev/* @| timeline(::t; ::d; ::t)",
                  {"error: parse error: timeline takes the time expression, an optional anchor, and the optional "
                   "word forward: timeline($_), timeline($_; $.d), timeline($_; $.d; forward) (at character 32)"}}));

}  // namespace
}  // namespace tolvo
