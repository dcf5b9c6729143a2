// Reference resolution, reverse resolution and value match over a source that counts what it is
// asked: the run's memo walks a scope once however many nodes ask, and references to other
// documents are read back only among what the source already holds.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exec/run/document_reference.h"
#include "support/nav_support.h"

namespace tolvo::resolution_test {
namespace {

using navtest::run_path;

// Nodes numbered from 0 (the root) with names, an identity path, properties, and references:
// a "ref" property whose text starting with "#" names a node by number inside the source, and
// any other text is a locator of another document.
class RefTreeAdapter final : public Adapter {
public:
    NodeId add(std::optional<NodeId> parent, std::string name, std::optional<std::string> identity_path = {}) {
        NodeId id = nodes_.size();
        nodes_.push_back({std::move(name), parent, {}, {}, std::move(identity_path)});
        if (parent) nodes_[*parent].children.push_back(id);
        return id;
    }
    void set(NodeId node, std::string property, Value value) { nodes_[node].properties[property] = std::move(value); }
    std::vector<std::pair<std::string, NodeId>> locators;
    bool walks = true;
    bool declares = true;
    mutable std::size_t property_calls = 0;
    mutable std::size_t resolve_calls = 0;

    std::vector<NodeId> children(NodeId node) const override { return nodes_.at(node).children; }
    std::optional<std::string> name(NodeId node) const override { return nodes_.at(node).name; }
    std::optional<NodeId> parent(NodeId node) const override { return nodes_.at(node).parent; }
    std::optional<Value> metadata(NodeId, std::string_view) const override { return std::nullopt; }
    bool walks_for_references() const override { return walks; }
    bool declares_references() const override { return declares; }
    std::optional<Value> property(NodeId node, std::string_view name) const override {
        ++property_calls;
        const auto& properties = nodes_.at(node).properties;
        auto it = properties.find(std::string(name));
        if (it == properties.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> reference_property(NodeId node) const override {
        if (nodes_.at(node).properties.count("ref")) return "ref";
        return std::nullopt;
    }
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view>) const override {
        ++resolve_calls;
        std::optional<std::string> text = reference_text(node, property);
        if (!text || !text->starts_with('#')) return std::nullopt;
        return std::stoull(text->substr(1));
    }
    std::optional<ExternalReference> resolve_all(NodeId node, std::string_view property,
                                                 std::optional<std::string_view>) const override {
        std::optional<std::string> text = reference_text(node, property);
        if (!text || text->starts_with('#')) return std::nullopt;
        return ExternalReference{*text, std::nullopt};
    }
    std::vector<std::pair<std::string, NodeId>> root_locators() const override { return locators; }
    NodeIdentity node_identity(NodeId node) const override {
        NodeIdentity identity;
        identity.path = nodes_.at(node).identity_path;
        return identity;
    }

private:
    std::optional<std::string> reference_text(NodeId node, std::string_view property) const {
        auto value = nodes_.at(node).properties.find(std::string(property));
        if (value == nodes_.at(node).properties.end() || !value->second.is_text()) return std::nullopt;
        return value->second.as_text();
    }
    struct Node {
        std::string name;
        std::optional<NodeId> parent;
        std::vector<NodeId> children;
        std::map<std::string, Value> properties;
        std::optional<std::string> identity_path;
    };
    std::vector<Node> nodes_;
};

// The root with `a` holding `a_count` nodes with k = 0, 1, ... and `b` holding `b_count` nodes
// with k = 0, 1, ... and n = "b<k>".
RefTreeAdapter key_tree(int a_count, int b_count) {
    RefTreeAdapter g;
    NodeId root = g.add(std::nullopt, "");
    NodeId a = g.add(root, "a");
    NodeId b = g.add(root, "b");
    for (int i = 0; i < a_count; ++i) g.set(g.add(a, std::to_string(i)), "k", Value::make_int(i));
    for (int i = 0; i < b_count; ++i) {
        NodeId node = g.add(b, std::to_string(i));
        g.set(node, "k", Value::make_int(i));
        g.set(node, "n", Value::make_text("b" + std::to_string(i)));
    }
    return g;
}

std::vector<std::string> names_of(const Adapter& adapter, const std::vector<FrontierEntry>& frontier) {
    std::vector<std::string> names;
    for (const FrontierEntry& entry : frontier) names.push_back(adapter.name(entry.node).value_or("?"));
    return names;
}

TEST(ValueMatch, ALiteralScopeIsIndexedOncePerRun) {
    const RefTreeAdapter g = key_tree(2, 1000);
    const std::vector<PathItem> path = navtest::path_of("/a/*::k=>(/b/*::k)");
    push_run_frame();
    std::vector<FrontierEntry> first = eval_path(g, path, g.root(), nullptr, nullptr, {}, {}, {});
    const std::size_t after_first = g.property_calls;
    std::vector<FrontierEntry> second = eval_path(g, path, g.root(), nullptr, nullptr, {}, {}, {});
    pop_run_frame();
    EXPECT_FALSE(take_run_error());
    EXPECT_EQ(names_of(g, first), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(names_of(g, second), names_of(g, first));
    // One walk of the scope, then per frontier node its own value and its one candidate.
    EXPECT_EQ(after_first, 1000u + 2 * 2);
    EXPECT_EQ(g.property_calls - after_first, 2u * 2);
}

TEST(ValueMatch, ANewRunBuildsItsOwnIndex) {
    const RefTreeAdapter g = key_tree(1, 50);
    navtest::run_path(g, "/a/*::k=>(/b/*::k)", g.root());
    const std::size_t once = g.property_calls;
    navtest::run_path(g, "/a/*::k=>(/b/*::k)", g.root());
    EXPECT_EQ(g.property_calls, 2 * once);
}

TEST(Resolution, RefusalsNameWhatToWriteInstead) {
    struct Case {
        bool walks;
        bool declares;
        const char* path;
        const char* message_start;
    };
    const std::vector<Case> cases = {
        {false, true, "/a/0::k=>(::k)", "value match over the whole arbor: this source does not open to the walk"},
        {false, true, "/a/0<--", "reverse resolution over the whole arbor: this source does not open to the walk"},
        {true, false, "/a/0-->", "resolution follows references, and this source defines none"},
        {true, false, "/a/0<--(/b/*::ref)", "reverse resolution follows references, and this source defines none"},
        {true, true, "/a/0<--", "reverse resolution with no property named: this source declares no reference"},
        {true, true, "/a/0<--(/b/*)", "reverse resolution with no property named: the scoped nodes declare no"},
        {true, true, "/a/0<--(/b/*::*)", "reverse resolution through any property ('::*'): nothing declared"},
    };
    for (const Case& c : cases) {
        RefTreeAdapter g = key_tree(1, 2);
        g.walks = c.walks;
        g.declares = c.declares;
        navtest::PathRun run = run_path(g, c.path, g.root());
        EXPECT_TRUE(run.frontier.empty()) << c.path;
        EXPECT_TRUE(run.error && run.error->starts_with(c.message_start)) << c.path << ": " << run.error.value_or("");
    }
    // A property that is absent, or one named with a label, is no refusal.
    RefTreeAdapter g = key_tree(1, 2);
    g.walks = false;
    for (const char* quiet : {"/a/0::missing=>(::k)", "/a/0<--(/b/*::ref)", "/a/0<--label(/b/*::*)"}) {
        navtest::PathRun run = run_path(g, quiet, g.root());
        EXPECT_TRUE(run.frontier.empty() && !run.error) << quiet << ": " << run.error.value_or("");
    }
}

TEST(Resolution, AReferenceReadInABracketAnswersAsTheWalkOfItsStep) {
    // Items whose references lead to a node with v = 1, v = "1", no v, v = 2, to another
    // document, and nowhere (no reference, a number).
    auto tree = [](bool declares) {
        RefTreeAdapter g;
        g.declares = declares;
        NodeId root = g.add(std::nullopt, "");
        NodeId a = g.add(root, "a");
        NodeId b = g.add(root, "b");
        const std::vector<std::optional<Value>> values = {Value::make_int(1), Value::make_text("1"), std::nullopt,
                                                          Value::make_int(2)};
        std::vector<NodeId> targets;
        for (std::size_t i = 0; i < values.size(); ++i) {
            targets.push_back(g.add(b, "t" + std::to_string(i)));
            if (values[i]) g.set(targets.back(), "v", *values[i]);
        }
        const std::vector<std::optional<Value>> refs = {
            Value::make_text("#" + std::to_string(targets[0])), Value::make_text("#" + std::to_string(targets[1])),
            Value::make_text("#" + std::to_string(targets[2])), Value::make_text("#" + std::to_string(targets[3])),
            Value::make_text("elsewhere"), std::nullopt, Value::make_int(5)};
        for (std::size_t i = 0; i < refs.size(); ++i) {
            NodeId item = g.add(a, "i" + std::to_string(i));
            if (refs[i]) g.set(item, "ref", *refs[i]);
        }
        return g;
    };
    // The step written with a bracket that keeps every node takes the walk's road.
    const std::vector<std::pair<std::string, std::string>> conditions = {
        {"::ref-->::v = 1", "::ref-->[true]::v = 1"},       {"::ref-->::v != 1", "::ref-->[true]::v != 1"},
        {"::ref-->::v > 0", "::ref-->[true]::v > 0"},       {"1 = ::ref-->::v", "1 = ::ref-->[true]::v"},
        {"::ref-->::v = null", "::ref-->[true]::v = null"}, {"::ref-->", "::ref-->[true]"},
        {"::ref--> = true", "::ref-->[true] = true"},        {"::ref-->::v = ::ref-->::v", "::ref-->[true]::v = ::ref-->[true]::v"},
    };
    for (bool declares : {true, false}) {
        for (const auto& [fast, general] : conditions) {
            RefTreeAdapter g = tree(declares);
            const navtest::PathRun expected = run_path(g, "/a/*[" + general + "]", g.root());
            const navtest::PathRun got = run_path(g, "/a/*[" + fast + "]", g.root());
            EXPECT_EQ(navtest::names_of(g, got.frontier), navtest::names_of(g, expected.frontier)) << fast;
            EXPECT_EQ(got.error, expected.error) << fast;
        }
    }
    RefTreeAdapter g = tree(true);
    const navtest::PathRun ones = run_path(g, "/a/*[::ref-->::v = 1]", g.root());
    EXPECT_EQ(navtest::names_of(g, ones.frontier), "i0 i1");
    EXPECT_EQ(ones.error, std::nullopt);
    EXPECT_EQ(navtest::names_of(g, run_path(g, "/a/*[::ref-->::v != 1]", g.root()).frontier), "i2 i3");
    g.declares = false;
    const navtest::PathRun refused = run_path(g, "/a/*[::ref-->::v = 1]", g.root());
    EXPECT_TRUE(refused.frontier.empty());
    EXPECT_TRUE(refused.error && refused.error->starts_with("resolution follows references")) << refused.error.value_or("");
}

TEST(ReverseResolution, AHundredTargetsResolveTheScopeOnce) {
    RefTreeAdapter g;
    NodeId root = g.add(std::nullopt, "");
    NodeId t = g.add(root, "t");
    NodeId r = g.add(root, "r");
    std::vector<NodeId> targets;
    for (int i = 0; i < 100; ++i) targets.push_back(g.add(t, "t" + std::to_string(i)));
    for (int i = 99; i >= 0; --i)
        g.set(g.add(r, "r" + std::to_string(i)), "ref", Value::make_text("#" + std::to_string(targets[i])));
    navtest::PathRun run = run_path(g, "/t/*<--(/r/*::ref)", root);
    ASSERT_FALSE(run.error) << *run.error;
    ASSERT_EQ(run.frontier.size(), 100u);
    EXPECT_EQ(g.name(run.frontier.front().node), "r0");
    // 100 to build the index, then one check per referrer found.
    EXPECT_EQ(g.resolve_calls, 200u);
}

// root (locator "/data/" on data) / data / { sub / { a.json / k, x.json / m }, b.json }
struct Documents {
    RefTreeAdapter g;
    NodeId referring = 0, x_json = 0, m = 0, b_json = 0;
    Documents() {
        NodeId root = g.add(std::nullopt, "");
        NodeId data = g.add(root, "data");
        NodeId sub = g.add(data, "sub");
        NodeId a_json = g.add(sub, "a.json", "/");
        referring = g.add(a_json, "k", "/k");
        x_json = g.add(sub, "x.json", "/");
        m = g.add(x_json, "m", "/m");
        b_json = g.add(data, "b.json", "/");
        g.locators = {{"/data/", data}, {"/data/b.json", b_json}};
    }
};

TEST(DocumentReference, ReadsLocatorsAmongOpenSourcesOnly) {
    Documents d;
    struct Case {
        std::string reference;
        DocumentReference outcome;
    };
    const std::vector<Case> cases = {
        {"x.json", d.x_json},
        {"../b.json", d.b_json},
        {"/data/sub//x.json", d.x_json},
        {"x.json!/m", d.m},
        {"!/x.json", d.x_json},  // an empty document part names the base's directory
        {"nothere.json", std::string("/data/sub/nothere.json")},
        {"x.json!/nothere", std::string("/data/sub/x.json!/nothere")},
        {"x.json!/m[1]", std::string("/data/sub/x.json!/m[1]")},
        {"x.json!//m", std::string("/data/sub/x.json!//m")},
        {"x.json!/*", std::string("/data/sub/x.json!/*")},
        {"x.json!/m/", std::string("/data/sub/x.json!/m/")},
        {"x.json!/../m", std::string("/data/sub/x.json!/../m")},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_document_reference(d.g, c.reference, d.referring), c.outcome) << c.reference;
}

TEST(DocumentReference, BoundsTheInnerPath) {
    // data (locator "/d/") / { a.json / k, x.json / m / m / ... (33 deep) }
    RefTreeAdapter g;
    NodeId root = g.add(std::nullopt, "");
    NodeId data = g.add(root, "data");
    NodeId referring = g.add(g.add(data, "a.json", "/"), "k", "/k");
    std::vector<NodeId> chain{g.add(data, "x.json", "/")};
    for (std::size_t i = 0; i <= kInnerPathNames; ++i) chain.push_back(g.add(chain.back(), "m", "/m"));
    g.locators = {{"/d/", data}};
    std::string names;
    for (std::size_t i = 0; i < kInnerPathNames; ++i) names += "/m";
    EXPECT_EQ(resolve_document_reference(g, "x.json!" + names, referring), DocumentReference(chain[kInnerPathNames]));
    EXPECT_EQ(resolve_document_reference(g, "x.json!" + names + "/m", referring),
              DocumentReference("/d/x.json!" + names + "/m"));
    const std::string long_name = "/" + std::string(kInnerPathBytes, 'm');
    EXPECT_EQ(resolve_document_reference(g, "x.json!" + long_name, referring),
              DocumentReference("/d/x.json!" + long_name));
}

TEST(DocumentReference, WithoutABaseARelativeReferenceIsNotReported) {
    RefTreeAdapter g;
    NodeId root = g.add(std::nullopt, "");
    NodeId node = g.add(root, "n");
    EXPECT_EQ(resolve_document_reference(g, "other.json", node), DocumentReference());
}

TEST(ReferenceResolution, UnresolvedTextsAreRunNotesOnce) {
    Documents d;
    std::string names;
    for (std::size_t i = 0; i <= kInnerPathNames; ++i) names += "/m";
    const std::vector<std::string> refused = {"x.json!/m[1]", "x.json!//m", "x.json!" + names};
    for (const std::string& reference : refused) {
        d.g.set(d.referring, "ref", Value::make_text(reference));
        push_run_frame();
        for (int twice = 0; twice < 2; ++twice)
            EXPECT_TRUE(eval_path(d.g, navtest::path_of("-->"), d.referring, nullptr, nullptr, {}, {}, {}).empty());
        pop_run_frame();
        EXPECT_FALSE(take_run_error());
        EXPECT_EQ(current_run_slice(), std::vector<std::string>{"/data/sub/" + reference}) << reference;
    }
    d.g.set(d.referring, "ref", Value::make_text("x.json!/m"));
    navtest::PathRun run = run_path(d.g, "-->", d.referring);
    ASSERT_EQ(run.frontier.size(), 1u);
    EXPECT_EQ(run.frontier.front().node, d.m);
    EXPECT_TRUE(current_run_slice().empty());
}

}  // namespace
}  // namespace tolvo::resolution_test
