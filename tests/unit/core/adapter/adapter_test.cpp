#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "core/adapter/adapter.h"
#include "core/adapter/holding.h"
#include "core/adapter/step_offer.h"
#include "core/adapter/estimate_walk.h"
#include "core/syntax/parse/parser.h"
#include "core/value/quantity.h"
#include "core/value/text.h"

namespace tolvo {
namespace {

// A tree given as parent links and optional names; node 0 is the root.
// Supplies only the four operations every adapter must, and indexes with a
// bounds check that throws, as an arena adapter's would.
class TinyAdapter : public Adapter {
public:
    struct Node {
        std::optional<NodeId> parent;
        std::optional<std::string> name;
    };
    explicit TinyAdapter(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}

    std::vector<NodeId> children(NodeId node) const override {
        nodes_.at(node);
        std::vector<NodeId> out;
        for (NodeId i = 0; i < nodes_.size(); ++i)
            if (nodes_[i].parent == node) out.push_back(i);
        return out;
    }
    std::optional<std::string> name(NodeId node) const override { return nodes_.at(node).name; }
    std::optional<NodeId> parent(NodeId node) const override { return nodes_.at(node).parent; }
    std::optional<Value> metadata(NodeId node, std::string_view key) const override {
        nodes_.at(node);
        if (key == "id") return Value::make_int(static_cast<std::int64_t>(node));
        return std::nullopt;
    }

private:
    std::vector<Node> nodes_;
};

// root(0) -> a(1) -> b(2); root -> a(3); root -> nameless(4) -> c(5); nameless(4) -> nameless(6)
TinyAdapter sample() {
    return TinyAdapter({{std::nullopt, "root"},
                        {0, "a"},
                        {1, "b"},
                        {0, "a"},
                        {0, std::nullopt},
                        {4, "c"},
                        {4, std::nullopt},
                        {0, ""}});
}

TEST(AdapterDefaults, ConstantAnswers) {
    TinyAdapter t = sample();
    EXPECT_EQ(t.root(), 0u);
    EXPECT_TRUE(t.traits(1).empty());
    EXPECT_FALSE(t.property(1, "x"));
    EXPECT_TRUE(t.properties(1).empty());
    EXPECT_FALSE(t.walks_for_references());
    EXPECT_EQ(t.reference_presence(1, 2), std::nullopt);
    EXPECT_TRUE(t.reference_properties(1, 2).empty());
    EXPECT_FALSE(t.is_plain_property(1, "x"));
    EXPECT_FALSE(t.reference_label(1));
    EXPECT_TRUE(t.root_locators().empty());
    EXPECT_TRUE(t.declares_references());
    Value v = Value::make_text("x");
    EXPECT_FALSE(t.find_by_value("/a", "x", v));
    EXPECT_FALSE(t.resolve_text("/a", "x", std::nullopt, 1));
    EXPECT_TRUE(t.non_tree_nodes().empty());
    EXPECT_EQ(t.child_host(3), 3u);
    EXPECT_FALSE(t.default_value(1));
    EXPECT_TRUE(t.property_metadata_keys(1).empty());
    EXPECT_TRUE(t.links(1).empty());
    EXPECT_TRUE(t.backlinks(1).empty());
    EXPECT_FALSE(t.resolve(1, "x", std::nullopt));
    EXPECT_FALSE(t.resolve_all(1, "x", std::nullopt));
    EXPECT_FALSE(t.node_at_pointer(0, "/a"));
    EXPECT_FALSE(t.reference_property(1));
    EXPECT_FALSE(t.link_label(1, "x"));
    EXPECT_FALSE(t.link_property(1, "l", 2, "x"));
    EXPECT_FALSE(t.node_at_locator("/a"));
    EXPECT_FALSE(t.referrers(1, std::nullopt, std::nullopt));
    EXPECT_FALSE(t.descendants_named(0, "a"));
    EXPECT_FALSE(t.find_by_trait_value(0, "t", "x", v));
    StepRequest req;
    EXPECT_FALSE(t.node_at_path({}, req));
    EXPECT_FALSE(t.walk_path({}, req));
    EXPECT_FALSE(t.push_down(0, req));
    std::vector<NodeId> nodes{1, 2};
    t.prefetch(nodes, 0);
    t.prefetch_properties(nodes, {});
    EXPECT_EQ(t.quantifier_bound(), 32u);
    EXPECT_EQ(t.node_identity(1), NodeIdentity{});
    EXPECT_TRUE(t.node_identities(1).first.empty());
    EXPECT_EQ(t.node_identities(1).second, 0u);
    EXPECT_EQ(t.metadata(2, "id")->as_int(), 2);
}

TEST(AdapterDefaults, NameLookups) {
    TinyAdapter t = sample();
    EXPECT_EQ(t.children_named(0, "a"), (std::vector<NodeId>{1, 3}));
    EXPECT_EQ(t.children_named(0, ""), (std::vector<NodeId>{7}));  // the empty name is a name
    EXPECT_TRUE(t.children_named(0, "c").empty());
    EXPECT_TRUE(t.has_name(1, "a"));
    EXPECT_FALSE(t.has_name(1, "A"));
    EXPECT_FALSE(t.has_name(4, ""));  // no name at all
    EXPECT_FALSE(t.has_trait(1, "a"));
    // Distinct child names in first-seen order; the nameless child adds nothing.
    EXPECT_EQ(t.member_names(0), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(t.parse_unit("km/h"), normalize_unit_expr("km/h"));
    EXPECT_EQ(t.parse_unit("nonsense unit"), normalize_unit_expr("nonsense unit"));
}

TEST(AdapterDefaults, ChildrenForStep) {
    TinyAdapter t = sample();
    StepRequest req;
    EXPECT_FALSE(t.children_for_step(0, req));  // no plain name test
    req.name = "a";
    auto c = t.children_for_step(0, req);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->candidates, (std::vector<Candidate>{{1, 1}, {3, 1}}));
    EXPECT_TRUE(c->applied.empty());
    Value x = Value::make_text("x");
    req.tests.push_back(StepValueTest{0, "p", &x});
    c = t.children_for_step(0, req);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->applied, (std::vector<std::uint8_t>{0}));
    req.name = "zz";
    c = t.children_for_step(0, req);
    ASSERT_TRUE(c);  // an empty answer is still an answer
    EXPECT_TRUE(c->candidates.empty());
    req.descendants = true;
    EXPECT_FALSE(t.children_for_step(0, req));
}

// Indexes of its own for the descendants form, with counters of what was asked.
class IndexedAdapter final : public TinyAdapter {
public:
    IndexedAdapter() : TinyAdapter(sample()) {}
    mutable int trait_calls = 0;
    bool trait_answers = true;
    std::optional<std::vector<Candidate>> find_by_trait_value(NodeId, std::string_view trait, std::string_view,
                                                              const Value&) const override {
        ++trait_calls;
        if (!trait_answers) return std::nullopt;
        return std::vector<Candidate>{{9, 7}};
    }
    std::optional<std::vector<Candidate>> descendants_named(NodeId, std::string_view) const override {
        return std::vector<Candidate>{{2, 5}, {5, 6}};
    }
};

TEST(AdapterDefaults, ChildrenForStepDescendantsUsesIndexes) {
    IndexedAdapter t;
    StepRequest req;
    req.name = "a";
    req.descendants = true;
    auto c = t.children_for_step(0, req);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->candidates, (std::vector<Candidate>{{2, 5}, {5, 6}}));
    EXPECT_EQ(t.trait_calls, 0);  // no test: the trait index is not asked
    Value x = Value::make_text("x");
    req.tests = {StepValueTest{0, "p", &x}, StepValueTest{0, "q", &x}};
    c = t.children_for_step(0, req);
    EXPECT_EQ(c->candidates, (std::vector<Candidate>{{9, 7}}));
    EXPECT_EQ(c->applied, (std::vector<std::uint8_t>{1, 0}));
    t.trait_answers = false;
    c = t.children_for_step(0, req);
    EXPECT_EQ(c->candidates, (std::vector<Candidate>{{2, 5}, {5, 6}}));
    EXPECT_EQ(c->applied, (std::vector<std::uint8_t>{0, 0}));
}

// Properties and a reference property of its own, for the member-name rules.
class PropertyAdapter final : public TinyAdapter {
public:
    PropertyAdapter(PropertyList props, std::optional<std::string> ref)
        : TinyAdapter({{std::nullopt, std::nullopt}, {0, "id"}, {0, "k"}, {0, "ref"}}), props_(std::move(props)),
          ref_(std::move(ref)) {}
    PropertyList properties(NodeId node) const override { return node == 0 ? props_ : PropertyList{}; }
    std::optional<std::string> reference_property(NodeId node) const override {
        return node == 0 ? ref_ : std::nullopt;
    }

private:
    PropertyList props_;
    std::optional<std::string> ref_;
};

TEST(AdapterDefaults, MemberNames) {
    PropertyList props;
    props.emplace_back("id", Value::make_int(1));
    props.emplace_back("x", Value::make_int(1));
    props.emplace_back("x", Value::make_int(2));
    PropertyAdapter a(props, "x");
    EXPECT_EQ(a.member_names(0), (std::vector<std::string>{"id", "x", "x", "k", "ref"}));
    PropertyAdapter b({}, "ref");
    EXPECT_EQ(b.member_names(0), (std::vector<std::string>{"ref", "id", "k"}));
    EXPECT_EQ(b.reference_presence(0, 5), std::optional<bool>(true));
    EXPECT_EQ(b.reference_properties(0, 5), (std::vector<std::string>{"ref"}));
    EXPECT_EQ(b.reference_presence(1, 5), std::nullopt);
}

TEST(AdapterDefaults, IdentityList) {
    NodeIdentity path_only;
    path_only.path = "/a";
    path_only.instant_from = kInstantFromNode;
    EXPECT_TRUE(identity_list_of(path_only).first.empty());
    NodeIdentity with_source;
    with_source.source = "file.json";
    auto [list, left_out] = identity_list_of(with_source);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].source, std::optional<std::string>("file.json"));
    EXPECT_EQ(left_out, 0u);
    NodeIdentity with_instant;
    with_instant.instant = Instant{5, 0, std::nullopt};
    EXPECT_EQ(identity_list_of(with_instant).first.size(), 1u);
}

// Faults for every id, the root included.
class FaultyAdapter final : public Adapter {
public:
    std::vector<NodeId> children(NodeId) const override { throw std::out_of_range("node"); }
    std::optional<std::string> name(NodeId) const override { throw std::out_of_range("node"); }
    std::optional<NodeId> parent(NodeId) const override { throw std::out_of_range("node"); }
    std::optional<Value> metadata(NodeId, std::string_view) const override { return std::nullopt; }
};

TEST(Membership, RootForeignAndNameless) {
    TinyAdapter t = sample();
    EXPECT_TRUE(t.contains(0));
    EXPECT_TRUE(t.contains(6));   // a parent, no name
    EXPECT_FALSE(t.contains(8));  // past the end: the bounds fault answers false
    EXPECT_FALSE(t.contains(~NodeId{0}));
    EXPECT_FALSE(membership_test_active());
    FaultyAdapter f;
    EXPECT_TRUE(f.contains(0));
    EXPECT_FALSE(f.contains(1));
    EXPECT_FALSE(membership_test_active());
    // A fault right after the test reaches its caller as usual.
    EXPECT_THROW(f.parent(1), std::out_of_range);
    TinyAdapter orphan({{std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}});
    EXPECT_FALSE(orphan.contains(1));  // neither parent nor name
}

TEST(NodePath, Texts) {
    TinyAdapter t = sample();
    EXPECT_EQ(node_path(t, 0), "/");
    EXPECT_EQ(node_path(t, 1), "/a");
    EXPECT_EQ(node_path(t, 2), "/a/b");
    EXPECT_EQ(node_path(t, 3), "/a");
    EXPECT_EQ(node_path(t, 5), "/c");
    EXPECT_EQ(node_path(t, 6), "/");
    TinyAdapter names_with_slash({{std::nullopt, "r"}, {0, "x/y"}, {1, std::nullopt}});
    EXPECT_EQ(node_path(names_with_slash, 2), "/x/y");
}


class CountingAdapter final : public Adapter {
public:
    explicit CountingAdapter(int* destroyed) : destroyed_(destroyed) {}
    CountingAdapter(CountingAdapter&& o) noexcept : destroyed_(o.destroyed_) { o.destroyed_ = nullptr; }
    ~CountingAdapter() override {
        if (destroyed_) ++*destroyed_;
    }
    std::vector<NodeId> children(NodeId node) const override {
        return node == 0 ? std::vector<NodeId>{1} : std::vector<NodeId>{};
    }
    std::optional<std::string> name(NodeId node) const override {
        if (node == 1) return "child";
        return std::nullopt;
    }
    std::optional<NodeId> parent(NodeId node) const override {
        if (node == 1) return NodeId{0};
        return std::nullopt;
    }
    std::optional<Value> metadata(NodeId node, std::string_view key) const override {
        if (key == "encoding") return Value::make_text("own");
        return std::nullopt;
    }
    std::vector<std::string> traits(NodeId) const override { return {"t"}; }

private:
    int* destroyed_;
};

TEST(Holding, SharedHandleLivesUntilTheLastCopy) {
    int destroyed = 0;
    {
        SharedAdapter<CountingAdapter> first{CountingAdapter(&destroyed)};
        EXPECT_EQ(first.use_count(), 1u);
        std::optional<BoxedAdapter> boxed{box_shared(first)};
        EXPECT_EQ(first.use_count(), 2u);
        {
            SharedAdapter<CountingAdapter> locator_copy = first;
            EXPECT_EQ(first.use_count(), 3u);
        }
        EXPECT_EQ(first.use_count(), 2u);
        // Defaults run on the held type: has_trait reaches its own traits.
        EXPECT_TRUE(boxed->has_trait(0, "t"));
        EXPECT_EQ(boxed->children_named(0, "child"), (std::vector<NodeId>{1}));
        EXPECT_EQ(node_path(*boxed, 1), "/child");
        EXPECT_FALSE(boxed->contains(7));
        boxed.reset();
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(first.use_count(), 1u);
        EXPECT_EQ(first.traits(1), (std::vector<std::string>{"t"}));
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(Holding, EncodedAdapterAnswersTheNoteAtTheRoot) {
    int destroyed = 0;
    SharedAdapter<CountingAdapter> shared{CountingAdapter(&destroyed)};
    EncodedAdapter enc("windows-1252", box_shared(shared), 3);
    EXPECT_EQ(enc.metadata(0, "encoding")->as_text(), "windows-1252");
    EXPECT_EQ(enc.metadata(0, "replaced")->as_int(), 3);
    EXPECT_EQ(enc.metadata(1, "encoding")->as_text(), "own");
    EXPECT_EQ(enc.metadata(0, "Encoding"), std::nullopt);
    EXPECT_EQ(enc.children(0), (std::vector<NodeId>{1}));
    EncodedAdapter utf8("UTF-8", box_shared(shared), 0);
    EXPECT_EQ(utf8.metadata(0, "replaced")->as_int(), 0);
}

// A wide tree computed from the id: node k has the children 2k+1 and 2k+2
// below `size`; every node is named "n", and node 2 is named "x".
class WideAdapter final : public Adapter {
public:
    explicit WideAdapter(NodeId size) : size_(size) {}
    std::vector<NodeId> children(NodeId node) const override {
        std::vector<NodeId> out;
        for (NodeId c : {2 * node + 1, 2 * node + 2})
            if (c < size_) out.push_back(c);
        return out;
    }
    std::optional<std::string> name(NodeId node) const override {
        if (node == 0) return std::nullopt;
        return node == 2 ? "x" : "n";
    }
    std::optional<NodeId> parent(NodeId node) const override {
        if (node == 0) return std::nullopt;
        return (node - 1) / 2;
    }
    std::optional<Value> metadata(NodeId, std::string_view) const override { return std::nullopt; }

private:
    NodeId size_;
};

TEST(EstimateWalk, CountsAndCaps) {
    // r holds a, a, b.
    TinyAdapter t({{std::nullopt, std::nullopt}, {0, "r"}, {1, "a"}, {1, "a"}, {1, "b"}});
    std::vector<std::string> r{"r"};
    StepRequest req;
    req.name = "a";
    auto e = tree_estimate_walk(t, r, req, Latency::Memory);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->nodes, (std::pair<std::uint64_t, std::uint64_t>{2, 2}));
    EXPECT_EQ(e->confidence, Confidence::Exact);
    EXPECT_EQ(e->requests, std::optional<std::uint32_t>(0));
    EXPECT_FALSE(e->bytes);
    Value x = Value::make_text("x");
    req.tests.push_back(StepValueTest{0, "p", &x});
    e = tree_estimate_walk(t, r, req, Latency::Memory);
    EXPECT_EQ(e->nodes, (std::pair<std::uint64_t, std::uint64_t>{0, 2}));
    EXPECT_EQ(e->confidence, Confidence::Bound);
    req.tests.clear();
    req.node_cap = 1;
    e = tree_estimate_walk(t, r, req, Latency::Local);
    EXPECT_EQ(e->nodes, (std::pair<std::uint64_t, std::uint64_t>{2, kUnbounded}));
    EXPECT_EQ(e->confidence, Confidence::Bound);
    EXPECT_EQ(e->latency, Latency::Local);
    std::vector<std::string> ra{"r", "a"};
    EXPECT_FALSE(tree_estimate_walk(t, ra, req, Latency::Memory));
    std::vector<std::string> missing{"x"};
    EXPECT_FALSE(tree_estimate_walk(t, missing, req, Latency::Memory));
    // A leaf start gives nothing counted, not truncated.
    std::vector<std::string> rb{"r", "b"};
    req.node_cap.reset();
    e = tree_estimate_walk(t, rb, req, Latency::Memory);
    EXPECT_EQ(e->nodes, (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    EXPECT_EQ(e->confidence, Confidence::Exact);
}

TEST(EstimateWalk, Weights) {
    TinyAdapter t({{std::nullopt, std::nullopt}, {0, "a"}, {0, "a"}, {0, "b"}});
    StepRequest req;
    NodeWeight w = [](NodeId n) -> std::optional<std::uint64_t> {
        if (n == 3) return std::nullopt;
        return 10 * n;
    };
    auto e = tree_estimate_walk(t, {}, req, Latency::Memory, w);
    ASSERT_TRUE(e && e->bytes);
    EXPECT_EQ(*e->bytes, (std::pair<std::uint64_t, std::uint64_t>{0, 30}));
    req.byte_cap = 5;
    e = tree_estimate_walk(t, {}, req, Latency::Memory, w);
    EXPECT_EQ(*e->bytes, (std::pair<std::uint64_t, std::uint64_t>{10, kUnbounded}));
    EXPECT_EQ(e->nodes, (std::pair<std::uint64_t, std::uint64_t>{1, kUnbounded}));
}

TEST(EstimateWalk, DescendantLimit) {
    WideAdapter w(3'000'000);
    StepRequest req;
    req.descendants = true;
    auto e = tree_estimate_walk(w, {}, req, Latency::Memory);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->nodes.first, kEstimateWalkLimit);
    EXPECT_EQ(e->nodes.second, kUnbounded);
    EXPECT_EQ(e->confidence, Confidence::Bound);
    WideAdapter small(1000);
    std::vector<std::string> x{"x"};
    req.name = "n";
    e = tree_estimate_walk(small, x, req, Latency::Memory);
    ASSERT_TRUE(e);
    // Below node 2: the full subtree of 2 within 1000 nodes, every one named n.
    std::uint64_t expected = 0;
    std::vector<NodeId> stack{5, 6};
    while (!stack.empty()) {
        NodeId n = stack.back();
        stack.pop_back();
        if (n >= 1000) continue;
        ++expected;
        stack.push_back(2 * n + 1);
        stack.push_back(2 * n + 2);
    }
    EXPECT_EQ(e->nodes, (std::pair<std::uint64_t, std::uint64_t>{expected, expected}));
    EXPECT_EQ(e->confidence, Confidence::Exact);
}

struct OfferCase {
    std::string query;
    // The offered test as "property form op literal", the property followed by "-->through"
    // for a test through a reference; none: the predicate is not offered.
    std::optional<std::string> offer;
    // Offered to a count only.
    bool count_only = false;
};

class StepOffer : public ::testing::TestWithParam<OfferCase> {};

std::optional<std::string> offer_text(const std::optional<StepValueTest>& offer) {
    if (!offer || !offer->value) return std::nullopt;
    std::string text(offer->property);
    if (!offer->through.empty()) text += "-->" + std::string(offer->through);
    return text + " " + std::to_string(offer->form) + " " + std::to_string(offer->op) + " " +
           value_display(*offer->value);
}

// The first predicate of the query's first step.
TEST_P(StepOffer, OfferedTest) {
    const OfferCase& c = GetParam();
    auto q = parse_query_text(c.query);
    ASSERT_TRUE(q) << c.query << ": " << q.error().message;
    const Step* step = q->branches.at(0).steps.at(0).as<Step>();
    ASSERT_TRUE(step && !step->predicates.empty()) << c.query;
    EXPECT_EQ(offer_text(offered_count_test(step->predicates.front())), c.offer) << c.query;
    EXPECT_EQ(offer_text(offered_test(step->predicates.front())), c.count_only ? std::nullopt : c.offer) << c.query;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StepOffer,
    ::testing::Values(OfferCase{"/a[::name = \"x\"]", "name 0 0 x"}, OfferCase{"/a[::name = 3]", "name 0 0 3"},
                      OfferCase{"/a[::name = true]", "name 0 0 true"},
                      OfferCase{"/a[::name != \"x\"]", "name 1 1 x"}, OfferCase{"/a[::name < 3]", "name 1 2 3"},
                      OfferCase{"/a[::name <= 3]", "name 1 3 3"}, OfferCase{"/a[::name > 3]", "name 1 4 3"},
                      OfferCase{"/a[::name >= 2.5]", "name 1 5 2.5"}, OfferCase{"/a[::name *= \"x\"]", "name 1 6 x"},
                      OfferCase{"/a[::name == \"x\"]", std::nullopt}, OfferCase{"/a[::name = null]", std::nullopt},
                      OfferCase{"/a[::name = \"x\" && ::b = \"x\"]", std::nullopt},
                      OfferCase{"/a[!(::name = \"x\")]", std::nullopt},
                      OfferCase{"/a[/b::name = \"x\"]", std::nullopt},
                      OfferCase{"/a[^::name = \"x\"]", std::nullopt},
                      OfferCase{"/a[\"x\" = ::name]", std::nullopt},
                      OfferCase{"/a[:::type = \"x\"]", std::nullopt}, OfferCase{"/a[3]", std::nullopt},
                      OfferCase{"/a[::r-->::name = \"x\"]", "r-->name 0 0 x", true},
                      OfferCase{"/a[::r-->::name > 3]", "r-->name 1 4 3", true},
                      OfferCase{"/a[::r-->::name != true]", "r-->name 1 1 true", true},
                      OfferCase{"/a[::r-->t::name = \"x\"]", std::nullopt},
                      OfferCase{"/a[::r-->::name = null]", std::nullopt},
                      OfferCase{"/a[::r-->::name == \"x*\"]", std::nullopt},
                      OfferCase{"/a[-->::name = \"x\"]", std::nullopt},
                      OfferCase{"/a[::r-->/b::name = \"x\"]", std::nullopt},
                      OfferCase{"/a[::r-->:::type = \"x\"]", std::nullopt},
                      OfferCase{"/a[::r-->::name = ::b]", std::nullopt}));

}  // namespace
}  // namespace tolvo
