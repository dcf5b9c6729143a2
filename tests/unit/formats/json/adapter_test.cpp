#include <string>

#include <gtest/gtest.h>

#include "formats/json/adapter.h"

namespace tolvo {
namespace {

JsonAdapter open(std::string_view text, bool json2 = false) {
    auto r = parse_json(text, json2);
    EXPECT_TRUE(r) << text;
    return std::move(*r);
}

// The node reached by following names from the root.
NodeId at(const JsonAdapter& a, std::initializer_list<std::string_view> names) {
    NodeId n = a.root();
    for (auto name : names) {
        auto kids = a.children_named(n, name);
        EXPECT_FALSE(kids.empty()) << name;
        n = kids.empty() ? n : kids.front();
    }
    return n;
}

TEST(JsonAdapterOps, TraitsAndNames) {
    auto a = open(R"({"s":"x","o":{},"z":null,"l":[1,2,3]})");
    EXPECT_EQ(a.traits(at(a, {"s"})), (std::vector<std::string>{"string", "scalar"}));
    EXPECT_EQ(a.traits(at(a, {"o"})), (std::vector<std::string>{"object"}));
    EXPECT_EQ(a.traits(at(a, {"z"})), (std::vector<std::string>{"null", "scalar"}));
    EXPECT_TRUE(a.has_trait(at(a, {"s"}), "scalar"));
    EXPECT_FALSE(a.has_trait(at(a, {"o"}), "scalar"));
    EXPECT_EQ(*a.name(at(a, {"l", "2"})), "2");
    EXPECT_FALSE(a.name(0));
    EXPECT_EQ(a.member_names(0), (std::vector<std::string>{"s", "o", "z", "l"}));
}

TEST(JsonAdapterOps, PlainProperties) {
    auto a = open(R"({"a":1,"a":2,"n":[1,2],"m":[1,{}],"o":{"x":1},"e":[],"z":null})");
    EXPECT_EQ(a.property(0, "a")->as_int(), 1);
    EXPECT_EQ(a.children(0).size(), 7u);
    EXPECT_EQ(a.metadata(0, "length")->as_int(), 7);
    auto n = a.property(0, "n");
    ASSERT_TRUE(n && n->is_list());
    ASSERT_EQ(n->as_list().size(), 2u);
    EXPECT_EQ(n->as_list()[1].as_int(), 2);
    EXPECT_FALSE(a.property(0, "m"));
    EXPECT_FALSE(a.property(0, "o"));
    EXPECT_TRUE(a.property(0, "e")->as_list().empty());
    EXPECT_TRUE(a.property(0, "z")->is_null());
    EXPECT_FALSE(a.property(0, "missing"));
    EXPECT_FALSE(a.property(at(a, {"n"}), "0"));  // arrays have no properties
    EXPECT_TRUE(a.properties(0).empty());
    EXPECT_FALSE(a.default_value(0));
    EXPECT_EQ(a.default_value(at(a, {"o", "x"}))->as_int(), 1);
}

TEST(JsonAdapterOps, Json2Properties) {
    auto a = open(R"({"a":1,"b":[true,null]})", true);
    auto props = a.properties(0);
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].first, "a");
    EXPECT_EQ(props[1].first, "b");
    ASSERT_TRUE(props[1].second.is_list());
    EXPECT_TRUE(props[1].second.as_list()[0].as_bool());
    EXPECT_TRUE(props[1].second.as_list()[1].is_null());
    EXPECT_EQ(a.property(0, "b")->as_list().size(), 2u);
    EXPECT_TRUE(a.children(0).empty());
    EXPECT_EQ(a.member_names(0), (std::vector<std::string>{"a", "b"}));

    auto nested = open("[[1,2]]", true);
    NodeId inner = nested.children(0).at(0);
    auto ip = nested.properties(inner);
    ASSERT_EQ(ip.size(), 2u);
    EXPECT_EQ(ip[0].first, "0");
    EXPECT_EQ(ip[1].first, "1");
    EXPECT_EQ(nested.default_value(inner)->as_list().size(), 2u);
    EXPECT_FALSE(nested.property(inner, "0"));
    EXPECT_FALSE(nested.default_value(0));

    auto root_list = open("[1,2,3]", true);
    EXPECT_EQ(root_list.default_value(0)->as_list().size(), 3u);
    EXPECT_TRUE(root_list.properties(0).empty());
    EXPECT_TRUE(root_list.children(0).empty());
    // The list the root holds as its value is counted by "length".
    EXPECT_EQ(root_list.metadata(0, "length")->as_int(), 3);
}

TEST(JsonAdapterOps, Metadata) {
    auto a = open(R"({"s":"ab\u00e9\ud83d\ude00c","n":5})");
    EXPECT_EQ(a.metadata(at(a, {"s"}), "length")->as_int(), 5);
    EXPECT_EQ(a.metadata(at(a, {"s"}), "type")->as_text(), "string");
    EXPECT_FALSE(a.metadata(at(a, {"n"}), "length"));
    EXPECT_EQ(a.metadata(at(a, {"n"}), "type")->as_text(), "number");
    EXPECT_FALSE(a.metadata(0, "size"));
    auto b = open(R"({"a":1,"b":[1,{"c":2}]})", true);
    EXPECT_EQ(b.metadata(0, "length")->as_int(), 2);
    EXPECT_EQ(b.metadata(at(b, {"b"}), "length")->as_int(), 2);
}

TEST(JsonAdapterOps, References) {
    auto a = open(R"({"definitions":{"a/b":{"v":1}},
        "r1":{"$ref":"#/definitions/a~1b"}, "r2":{"$ref":"#"}, "r3":{"$ref":""},
        "r4":{"$ref":"other.json#/x"}, "r5":{"$ref":"other.json"}, "r6":{"$ref":"other.json#"},
        "a":{"k":1}, "t1":{"target":"/a"}, "t2":{"target":"#/a"}, "t3":{"target":"a"},
        "t4":{"target":""}, "n":{"$ref":5}})");
    NodeId target = at(a, {"definitions", "a/b"});
    EXPECT_EQ(a.resolve(at(a, {"r1"}), "$ref", std::nullopt), target);
    EXPECT_EQ(a.resolve(at(a, {"r2"}), "$ref", std::nullopt), NodeId{0});
    EXPECT_EQ(a.resolve(at(a, {"r3"}), "$ref", "label"), NodeId{0});
    EXPECT_FALSE(a.resolve(at(a, {"r4"}), "$ref", std::nullopt));
    auto ext = a.resolve_all(at(a, {"r4"}), "$ref", std::nullopt);
    ASSERT_TRUE(ext);
    EXPECT_EQ(ext->first, "other.json");
    EXPECT_EQ(ext->second, std::optional<std::string>("/x"));
    EXPECT_EQ(a.resolve_all(at(a, {"r5"}), "$ref", std::nullopt)->second, std::nullopt);
    EXPECT_EQ(a.resolve_all(at(a, {"r6"}), "$ref", std::nullopt)->second, std::nullopt);
    EXPECT_FALSE(a.resolve_all(at(a, {"r1"}), "$ref", std::nullopt));
    NodeId member_a = at(a, {"a"});
    EXPECT_EQ(a.resolve(at(a, {"t1"}), "target", std::nullopt), member_a);
    EXPECT_EQ(a.resolve(at(a, {"t2"}), "target", std::nullopt), member_a);
    EXPECT_FALSE(a.resolve(at(a, {"t3"}), "target", std::nullopt));
    EXPECT_FALSE(a.resolve(at(a, {"t4"}), "target", std::nullopt));
    EXPECT_FALSE(a.resolve_all(at(a, {"t1"}), "target", std::nullopt));
    EXPECT_EQ(a.reference_property(at(a, {"r1"})), std::optional<std::string>("$ref"));
    EXPECT_FALSE(a.reference_property(at(a, {"n"})));  // "$ref" holds no text
    EXPECT_FALSE(a.reference_property(at(a, {"t1"})));
    EXPECT_EQ(a.reference_properties(at(a, {"r1"}), 0), (std::vector<std::string>{"$ref"}));
    EXPECT_EQ(a.reference_presence(at(a, {"t1"}), 0), std::optional<bool>(true));
    EXPECT_TRUE(a.declares_references());
    EXPECT_TRUE(a.walks_for_references());
    // The name of the reference member is listed once in the member names.
    EXPECT_EQ(a.member_names(at(a, {"r1"})), (std::vector<std::string>{"$ref"}));
}

TEST(JsonAdapterOps, ReferenceInJson2) {
    auto a = open(R"({"d":{"x":{"k":1}},"r":{"$ref":5,"$ref":"#/d/x"}})", true);
    NodeId r = at(a, {"r"});
    // Any "$ref" member holding a text makes the property, but lookups read the first.
    EXPECT_EQ(a.reference_property(r), std::optional<std::string>("$ref"));
    EXPECT_FALSE(a.resolve(r, "$ref", std::nullopt));
    auto b = open(R"({"d":{"x":{"k":1}},"r":{"$ref":"#/d/x"}})", true);
    EXPECT_EQ(b.resolve(at(b, {"r"}), "$ref", std::nullopt), at(b, {"d", "x"}));
    EXPECT_EQ(b.member_names(at(b, {"r"})), (std::vector<std::string>{"$ref"}));
}

struct PointerCase {
    std::string pointer;
    std::optional<std::vector<std::string_view>> path;  // none: no node
};

class JsonPointers : public ::testing::TestWithParam<PointerCase> {};

TEST_P(JsonPointers, Plain) {
    auto a = open(R"({"a b":{"c":1},"x/y":2,"m~n":3,"~1":4,"0":5,"arr":[10,[20]],"":{"":6},"a":{"":7}})");
    const PointerCase& c = GetParam();
    auto got = a.node_at_pointer(0, c.pointer);
    if (!c.path) {
        EXPECT_FALSE(got) << c.pointer;
        return;
    }
    NodeId want = 0;
    for (auto name : *c.path) want = a.children_named(want, name).at(0);
    EXPECT_EQ(got, std::optional<NodeId>(want)) << c.pointer;
}

using P = std::vector<std::string_view>;
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonPointers,
    ::testing::Values(PointerCase{"", P{}}, PointerCase{"/a%20b", P{"a b"}}, PointerCase{"/a b/c", P{"a b", "c"}},
                      PointerCase{"/x~1y", P{"x/y"}}, PointerCase{"/x%2Fy", std::nullopt},
                      PointerCase{"/m~0n", P{"m~n"}}, PointerCase{"/~01", P{"~1"}}, PointerCase{"/0", P{"0"}},
                      PointerCase{"/arr/0", P{"arr", "0"}}, PointerCase{"/arr/1/0", P{"arr", "1", "0"}},
                      PointerCase{"/arr/00", std::nullopt}, PointerCase{"/arr/-1", std::nullopt},
                      PointerCase{"/arr/-", std::nullopt}, PointerCase{"/", P{""}}, PointerCase{"//", P{"", ""}},
                      PointerCase{"/a/", P{"a", ""}}, PointerCase{"a", std::nullopt},
                      PointerCase{"/missing", std::nullopt}, PointerCase{"/a%2", std::nullopt}));

TEST(JsonAdapterOps, PointerInJson2ReachesOnlyNodes) {
    auto a = open(R"({"a":1,"o":{"b":[1,2]},"l":[{"k":1}]})", true);
    EXPECT_FALSE(a.node_at_pointer(0, "/a"));
    EXPECT_FALSE(a.node_at_pointer(0, "/o/b"));
    EXPECT_EQ(a.node_at_pointer(0, "/o"), at(a, {"o"}));
    EXPECT_EQ(a.node_at_pointer(0, "/l/0"), at(a, {"l", "0"}));
}

TEST(JsonAdapterOps, Locators) {
    auto a = open(R"({"a":[{"x":1},{"b":true}],"k/~":1})");
    EXPECT_EQ(a.locator(0), "/");
    EXPECT_EQ(a.locator(at(a, {"a", "1", "b"})), "/a/1/b");
    EXPECT_EQ(a.locator(at(a, {"k/~"})), "/k/~");
    auto lines = parse_json_lines("1\n\n{\"a\":2}");
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->locator(lines->children(0).at(1)), "/1");
}

TEST(JsonAdapterOps, ForeignIdsAreNoMembers) {
    auto a = open(R"({"a":[1,2]})");
    EXPECT_TRUE(a.contains(0));
    EXPECT_TRUE(a.contains(3));
    EXPECT_FALSE(a.contains(4));
    EXPECT_FALSE(a.contains(~NodeId{0}));
    EXPECT_TRUE(a.children(99).empty());
    EXPECT_FALSE(a.metadata(99, "type"));
    EXPECT_EQ(a.locator(99), "/");
}

TEST(JsonAdapterOps, ChildrenForStepAndDefaults) {
    auto a = open(R"({"a":1,"b":2,"a":3})");
    StepRequest req;
    req.name = "a";
    auto c = a.children_for_step(0, req);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->candidates.size(), 2u);
    EXPECT_EQ(c->candidates[0], (Candidate{1, 1}));
    EXPECT_EQ(c->candidates[1], (Candidate{3, 1}));
    EXPECT_TRUE(c->applied.empty());
    req.descendants = true;
    EXPECT_FALSE(a.children_for_step(0, req));
    EXPECT_EQ(a.quantifier_bound(), 32u);
    EXPECT_TRUE(a.node_identities(1).first.empty());
}

// A count of the children whose member compares with a number names the first `keep` of
// them, as the list of kept children has them; a request the document leaves to the executor
// (under a join, a name test, descendants, no number literal) gets no count.
TEST(JsonAdapterOps, CountForStepKeepsTheFirstAndLeavesTheRest) {
    for (bool json2 : {false, true}) {
        auto a = open(R"({"items":[{"p":60},{"p":7.5},{"p":51,"q":1},{"p":50},{"p":99}]})", json2);
        const NodeId items = at(a, {"items"});
        const Value fifty = Value::make_int(50);
        StepRequest request;
        request.tests.push_back(StepValueTest{1, "p", &fifty, 4});
        const std::optional<StepCandidates> kept = a.children_for_step(items, request);
        ASSERT_TRUE(kept);
        std::vector<NodeId> nodes;
        for (const Candidate& c : kept->candidates) nodes.push_back(c.first);
        ASSERT_EQ(nodes.size(), 3u);
        for (std::size_t keep : {std::size_t{0}, std::size_t{2}, std::size_t{8}}) {
            const std::optional<StepCount> counted = a.count_for_step(items, request, keep);
            ASSERT_TRUE(counted);
            EXPECT_EQ(counted->count, 3u);
            EXPECT_EQ(counted->first,
                      std::vector<NodeId>(nodes.begin(), nodes.begin() + std::min(keep, nodes.size())));
        }
        StepRequest joined = request;
        joined.joined = true;
        StepRequest named = request;
        named.name = "x";
        StepRequest deep = request;
        deep.descendants = true;
        const Value text = Value::make_text("50");
        StepRequest worded = request;
        worded.tests.front().value = &text;
        for (const StepRequest* left : {&joined, &named, &deep, &worded}) {
            EXPECT_FALSE(a.count_for_step(items, *left, 8));
            // the default step may still list the children, the test not applied
            const std::optional<StepCandidates> listed = a.children_for_step(items, *left);
            EXPECT_TRUE(!listed || listed->applied != std::vector<std::uint8_t>{1});
        }
    }
}

// The document counts the children itself where a member is a text that reads as a number,
// where the literal is a float, and where an object repeats the key (its first member counts),
// in both reader modes: the count and the children kept are the ones the test gives.
TEST(JsonAdapterOps, CountForStepAnswersNumbersInTextsFloatsAndRepeatedKeys) {
    struct Case {
        const char* label;
        const char* items;
        Value literal;
        std::uint8_t op;
        std::vector<std::size_t> kept;  // the places of the children kept
    };
    const std::vector<Case> cases = {
        {"texts that read as numbers", R"([{"p":"60"},{"p":" 7 "},{"p":"1e2"},{"p":50},{"p":"-0.5"}])",
         Value::make_int(50), 4, {0, 2}},
        {"a text beside an int literal's equal", R"([{"p":"50"},{"p":"50.0"},{"p":"5e1"},{"p":"51"}])",
         Value::make_int(50), 0, {0, 1, 2}},
        {"a float literal", R"([{"p":60},{"p":50},{"p":50.5},{"p":51},{"p":50.25}])",
         Value::make_float(50.5), 5, {0, 2, 3}},
        {"a float literal beside big ints", R"([{"p":9007199254740993},{"p":9007199254740992},{"p":1}])",
         Value::make_float(9007199254740992.0), 0, {0, 1}},
        {"the first of two members with the key", R"([{"p":60,"p":1},{"p":1,"p":60},{"p":"70","p":"x"}])",
         Value::make_int(50), 4, {0, 2}},
    };
    for (const Case& c : cases) {
        for (bool json2 : {false, true}) {
            auto a = open(std::string(R"({"items":)") + c.items + "}", json2);
            const NodeId items = at(a, {"items"});
            const std::vector<NodeId> children = a.children(items);
            StepRequest request;
            request.tests.push_back(StepValueTest{static_cast<std::uint8_t>(c.op == 0 ? 0 : 1), "p", &c.literal, c.op});
            const std::optional<StepCount> counted = a.count_for_step(items, request, 8);
            ASSERT_TRUE(counted) << c.label << " json2 " << json2;
            std::vector<NodeId> expected;
            for (std::size_t place : c.kept) expected.push_back(children.at(place));
            EXPECT_EQ(counted->count, c.kept.size()) << c.label << " json2 " << json2;
            EXPECT_EQ(counted->first, expected) << c.label << " json2 " << json2;
        }
    }
}

TEST(JsonAdapterOps, WalkPath) {
    auto a = open(R"({"r":{"a":[1,{"a":2}],"a":3,"b":4},"d":1,"d":2})");
    StepRequest req;
    req.name = "a";
    std::vector<std::string> r{"r"};
    auto e = a.walk_path(r, req);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->nodes, (std::pair<std::uint64_t, std::uint64_t>{2, 2}));
    EXPECT_EQ(e->confidence, Confidence::Exact);
    EXPECT_EQ(e->latency, Latency::Memory);
    EXPECT_EQ(e->requests, std::optional<std::uint32_t>(0));
    EXPECT_FALSE(e->bytes);
    req.descendants = true;
    e = a.walk_path(r, req);
    EXPECT_EQ(e->nodes, (std::pair<std::uint64_t, std::uint64_t>{3, 3}));
    std::vector<std::string> dup{"d"};
    EXPECT_FALSE(a.walk_path(dup, req));
    std::vector<std::string> missing{"x"};
    EXPECT_FALSE(a.walk_path(missing, req));
}

TEST(JsonAdapterOps, WalkPathCap) {
    auto a = open(R"({"a":0,"b":1,"c":2,"d":3,"e":4,"f":5,"g":6,"h":7,"i":8,"j":9})");
    StepRequest req;
    req.node_cap = 3;
    auto e = a.walk_path({}, req);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->nodes.first, 4u);
    EXPECT_EQ(e->nodes.second, kUnbounded);
    EXPECT_EQ(e->confidence, Confidence::Bound);
}

TEST(JsonAdapterOps, FromValueMatchesTheReader) {
    json::JsonValue tree = json::JsonValue::object();
    json::JsonValue n = json::JsonValue::array();
    n.items.push_back(json::JsonValue::of_int(1));
    n.items.push_back(json::JsonValue::of_float(2.5));
    tree.members.emplace_back("n", n);
    json::JsonValue o = json::JsonValue::array();
    json::JsonValue inner = json::JsonValue::object();
    inner.members.emplace_back("x", json::JsonValue::of_text("s"));
    o.items.push_back(inner);
    tree.members.emplace_back("o", o);
    json::JsonValue big;
    big.kind = json::JsonValue::Kind::UInt;
    big.uint = UINT64_MAX;
    tree.members.emplace_back("big", big);
    const char* text = R"({"n":[1,2.5],"o":[{"x":"s"}],"big":18446744073709551615})";
    for (bool json2 : {false, true}) {
        auto from_tree = json_adapter_from_value(tree, json2);
        ASSERT_TRUE(from_tree);
        auto from_text = open(text, json2);
        const auto& d1 = from_tree->document();
        const auto& d2 = from_text.document();
        EXPECT_EQ(d1.keys, d2.keys);
        ASSERT_EQ(d1.arena.size(), d2.arena.size());
        for (NodeId id = 0; id < d1.arena.size(); ++id) {
            EXPECT_EQ(from_tree->locator(id), from_text.locator(id));
            EXPECT_EQ(from_tree->traits(id), from_text.traits(id));
            EXPECT_EQ(from_tree->properties(id).size(), from_text.properties(id).size());
        }
        EXPECT_EQ(from_tree->property(at(*from_tree, {"o", "0"}), "x")->as_text(), "s");
        auto bigv = json2 ? from_tree->property(0, "big") : from_tree->default_value(at(*from_tree, {"big"}));
        EXPECT_TRUE(bigv->is_float());
    }
}

}  // namespace
}  // namespace tolvo
