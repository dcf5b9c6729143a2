#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exec/stages/spread.h"

namespace tolvo {
namespace {

Value ints(std::vector<std::int64_t> items) {
    ValueList list;
    for (std::int64_t i : items) list.push_back(Value::make_int(i));
    return Value::make_list(std::move(list));
}

Capsa capsa_with(std::optional<Value> topic) {
    Capsa c = new_capsa(7, std::move(topic));
    c.registers.push_back(RegisterEntry{{}, std::string("r"), Value::make_int(1), 7, 1});
    c.provenance = provenance_of_node(7, 2);
    c.members = CapsaList(1, new_capsa(8, std::nullopt));
    return c;
}

std::string topics_of(const CapsaList& capsae) {
    std::string out;
    for (const Capsa& c : capsae) {
        if (!out.empty()) out += ' ';
        out += !c.topic ? "none" : c.topic->is_null() ? "null" : c.topic->is_list() ? "list" : std::to_string(c.topic->as_int());
    }
    return out;
}

struct SpreadCase {
    const char* what;
    std::optional<Value> topic;
    bool outer;
    const char* topics;
};

TEST(SpreadStage, ElementsOfEachTopic) {
    ValueList nested;
    nested.push_back(ints({1, 2}));
    nested.push_back(ints({3}));
    const std::vector<SpreadCase> cases = {
        {"list", ints({1, 2, 3}), false, "1 2 3"},
        {"scalar", Value::make_int(5), false, "5"},
        {"empty list", ints({}), false, ""},
        {"null", Value(), false, ""},
        {"no topic", std::nullopt, false, ""},
        {"empty list, outer", ints({}), true, "null"},
        {"null, outer", Value(), true, "null"},
        {"no topic, outer", std::nullopt, true, "null"},
        {"list, outer", ints({4}), true, "4"},
        {"lists of lists open one level", Value::make_list(std::move(nested)), false, "list list"},
    };
    for (const SpreadCase& c : cases) {
        CapsaList in;
        in.push_back(capsa_with(c.topic));
        CapsaList out = spread_expand(std::move(in), c.outer);
        EXPECT_EQ(topics_of(out), c.topics) << c.what;
        for (const Capsa& element : out) {
            EXPECT_EQ(element.node, 7u) << c.what;
            EXPECT_EQ(element.registers.size(), 1u) << c.what;
            EXPECT_TRUE(element.members.empty()) << c.what;
        }
    }
}

TEST(SpreadStage, ElementProvenanceFromTheListParts) {
    Capsa c = capsa_with(ints({10, 11, 12}));
    ProvenancePartList parts;
    parts.push_back({"0", provenance_of_node(100, 1)});
    parts.push_back({"2", provenance_of_node(102, 1)});
    c.provenance.parts = std::make_shared<const ProvenancePartList>(std::move(parts));
    CapsaList in;
    in.push_back(std::move(c));
    CapsaList out = spread_expand(std::move(in), false);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].provenance.entries, (std::vector<ProvenanceEntry>{{100, 1}}));
    EXPECT_EQ(out[1].provenance.entries, (std::vector<ProvenanceEntry>{{7, 2}}));
    EXPECT_TRUE(provenance_parts(out[1].provenance).empty());
    EXPECT_EQ(out[2].provenance.entries, (std::vector<ProvenanceEntry>{{102, 1}}));

    // A topic kept whole keeps its provenance, parts and all.
    Capsa whole = capsa_with(Value::make_int(3));
    whole.provenance.parts = std::make_shared<const ProvenancePartList>(ProvenancePartList{{"x", provenance_of_node(1, 1)}});
    CapsaList single;
    single.push_back(std::move(whole));
    CapsaList kept = spread_expand(std::move(single), false);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(provenance_parts(kept[0].provenance).size(), 1u);
}

TEST(SpreadStage, OrderAcrossCapsae) {
    CapsaList in;
    in.push_back(capsa_with(ints({1, 2})));
    in.push_back(capsa_with(std::nullopt));
    in.push_back(capsa_with(ints({3})));
    EXPECT_EQ(topics_of(spread_expand(std::move(in), false)), "1 2 3");
}

}  // namespace
}  // namespace tolvo
