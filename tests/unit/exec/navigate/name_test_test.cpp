#include "exec/navigate/name_test.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "core/text/name_pattern.h"
#include "exec/run/provenance_scope.h"
#include "exec/run/frame.h"

namespace tolvo {
namespace {

// A small tree: root 0 with children 1 "Para", 2 "cabin", 3 without a name.
class TreeAdapter final : public Adapter {
public:
    std::vector<NodeId> children(NodeId node) const override {
        return node == 0 ? std::vector<NodeId>{1, 2, 3} : std::vector<NodeId>{};
    }
    std::optional<std::string> name(NodeId node) const override {
        static const std::map<NodeId, std::string> names{{1, "Para"}, {2, "cabin"}};
        auto it = names.find(node);
        if (it == names.end()) return std::nullopt;
        return it->second;
    }
    std::optional<NodeId> parent(NodeId node) const override {
        if (node >= 1 && node <= 3) return NodeId{0};
        return std::nullopt;
    }
    std::optional<Value> metadata(NodeId, std::string_view) const override { return std::nullopt; }
    bool contains(NodeId node) const override { return node >= 1 && node <= 3; }
};

Matcher kind_matcher(MatcherKind kind, std::string text) {
    Matcher m;
    m.kind = kind;
    m.text = text;
    if (kind == MatcherKind::Glob) m.glob = {PatternSegment::literal(text)};
    if (kind == MatcherKind::Regex) m.regex = cached_regex(text);
    return m;
}

struct NameCase {
    const char* label;
    Matcher test;
    NodeId node;
    bool expected;
};

class NodeNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NodeNameTest, Decides) {
    TreeAdapter adapter;
    EXPECT_EQ(node_matches_name_test(adapter, GetParam().node, GetParam().test), GetParam().expected)
        << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NodeNameTest,
    ::testing::Values(NameCase{"literal bytes", Matcher::name("para"), 1, false},
                      NameCase{"literal equal", Matcher::name("Para"), 1, true},
                      NameCase{"regex inside", kind_matcher(MatcherKind::Regex, "ab"), 2, true},
                      NameCase{"glob whole", kind_matcher(MatcherKind::Glob, "ab"), 2, false},
                      NameCase{"nameless any", Matcher::any(), 3, true},
                      NameCase{"nameless dot", Matcher::dot(), 3, true},
                      NameCase{"nameless name", Matcher::name(""), 3, false},
                      NameCase{"nameless glob", kind_matcher(MatcherKind::Glob, ""), 3, false},
                      NameCase{"nameless regex", kind_matcher(MatcherKind::Regex, ""), 3, false}));

PathAnchor anchor(AnchorKind kind, std::string name = {}, std::uint64_t number = 0) {
    PathAnchor a;
    a.kind = kind;
    a.name = std::move(name);
    a.number = number;
    return a;
}

struct StartCase {
    const char* label;
    PathAnchor anchor;
    std::vector<NodeId> expected;
};

class PathStarts : public ::testing::TestWithParam<StartCase> {};

TEST_P(PathStarts, FromMarks) {
    TreeAdapter adapter;
    Capsa capsa = new_capsa(2, std::nullopt);
    capsa.marks = {{std::nullopt, 1}, {std::string("x"), 2}, {std::string("x"), 3}};
    EXPECT_EQ(path_start_nodes(adapter, GetParam().anchor, 2, capsa, nullptr), GetParam().expected)
        << GetParam().label;
    Capsa bare = new_capsa(2, std::nullopt);
    const AnchorKind k = GetParam().anchor.kind;
    if (k != AnchorKind::Root && k != AnchorKind::Caret) {
        EXPECT_TRUE(path_start_nodes(adapter, GetParam().anchor, 2, bare, nullptr).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathStarts,
    ::testing::Values(StartCase{"relative", anchor(AnchorKind::Root), {2}},
                      StartCase{"anchored", anchor(AnchorKind::Caret), {0}},
                      StartCase{"mark x", anchor(AnchorKind::MarkName, "x"), {3}},
                      StartCase{"mark y", anchor(AnchorKind::MarkName, "y"), {}},
                      StartCase{"position 1", anchor(AnchorKind::MarkNumber, "", 1), {1}},
                      StartCase{"position 0", anchor(AnchorKind::MarkNumber, "", 0), {}},
                      StartCase{"position 4", anchor(AnchorKind::MarkNumber, "", 4), {}},
                      StartCase{"newest", anchor(AnchorKind::MarkNewest), {3}},
                      StartCase{"all", anchor(AnchorKind::Capsa), {1, 2, 3}},
                      StartCase{"all x", anchor(AnchorKind::CapsaNamed, "x"), {2, 3}}));

Value origin(std::int64_t id) {
    return Value::make_record({{"id", Value::make_int(id)}, {"command", Value::make_int(0)}});
}

TEST(PathStarts, NodeIdsFromOriginRecordsKeepContainedAndRoot) {
    std::thread([] {
        TreeAdapter adapter;
        Capsa capsa = new_capsa(0, std::nullopt);
        PathAnchor a = anchor(AnchorKind::NodeId);
        a.node = Expr{};
        push_run_frame();
        auto evaluate = [](const Expr&) {
            prov_note_node(42);  // noted during evaluation: must not reach the enclosing collector
            return ValueList{origin(3), Value::make_list({origin(3), origin(99), origin(-1)}),
                             origin(0), Value::make_text("x"), origin(1)};
        };
        auto [starts, set] = collect_provenance([&] { return path_start_nodes(adapter, a, 0, capsa, evaluate); });
        EXPECT_EQ(starts, (std::vector<NodeId>{3, 0, 1}));
        EXPECT_TRUE(set.entries.empty());
        pop_run_frame();
    }).join();
}

}  // namespace
}  // namespace tolvo
