// What children and descendants steps offer the adapter, how its answers are used, and the
// values a projection reads of a node.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/value/text.h"
#include "support/nav_support.h"

namespace tolvo::step_requests_test {
namespace {

using navtest::LinkTreeAdapter;
using navtest::names_of;
using navtest::run_path;

// r with children a, b, c.
LinkTreeAdapter flat() {
    LinkTreeAdapter g;
    NodeId r = g.add(std::nullopt, "r");
    g.add(r, "a");
    g.add(r, "b", {"t"});
    g.add(r, "c");
    return g;
}

struct Offer {
    std::optional<std::string> name;
    bool deep = false;
    std::vector<std::string> filters;  // property, operator code, literal: "k 4 1"
};

TEST(StepRequests, TheFilterOfferAndTheName) {
    LinkTreeAdapter g = flat();
    std::vector<Offer> offers;
    g.step_answer = [&](NodeId, const StepRequest& request) -> std::optional<StepCandidates> {
        Offer offer{request.name ? std::optional<std::string>(*request.name) : std::nullopt, request.descendants, {}};
        for (const StepValueTest& t : request.tests)
            offer.filters.push_back(std::string(t.property) + " " + std::to_string(t.op) + " " + value_display(*t.value));
        offers.push_back(offer);
        return std::nullopt;
    };
    struct OfferCase {
        const char* path;
        std::optional<std::string> name;
        bool deep;
        std::vector<std::string> filters;
    };
    const std::vector<OfferCase> cases = {
        {"/a", "a", false, {}},
        {"/*[::k = \"v\"]", std::nullopt, false, {"k 0 v"}},
        {"//a[::k = \"v\"][2]", "a", true, {"k 0 v"}},
        {"/a[::k = 1]", "a", false, {"k 0 1"}},
        {"/a[::k != \"v\"]", "a", false, {"k 1 v"}},
        {"/a[::k >= 2.5]", "a", false, {"k 5 2.5"}},
        {"/a[::k == \"v*\"]", "a", false, {}},
        {"/a[::k = null]", "a", false, {}},
        {"/a[2][::k = \"v\"]", "a", false, {}},
        {"/a[$- = \"v\"]", "a", false, {}},
    };
    for (const OfferCase& c : cases) {
        offers.clear();
        run_path(g, c.path, 0);
        ASSERT_EQ(offers.size(), 1u) << c.path;
        EXPECT_EQ(offers[0].name, c.name) << c.path;
        EXPECT_EQ(offers[0].deep, c.deep) << c.path;
        EXPECT_EQ(offers[0].filters, c.filters) << c.path;
    }
    // Descendant steps offer only a plain name.
    offers.clear();
    run_path(g, "//*", 0);
    EXPECT_TRUE(offers.empty());
}

TEST(StepRequests, AnAppliedFilterSkipsItsBracket) {
    LinkTreeAdapter g = flat();
    g.step_answer = [](NodeId, const StepRequest& request) -> std::optional<StepCandidates> {
        // The adapter's own order, with the filter applied: c, then b.
        return StepCandidates{{{3, 1}, {2, 1}}, std::vector<std::uint8_t>(request.tests.size(), 1)};
    };
    // The source has no property k: a bracket that ran would keep nothing.
    navtest::PathRun first = run_path(g, "/*[::k = \"v\"][1]", 0);
    EXPECT_EQ(names_of(g, first.frontier), "c");
    EXPECT_FALSE(first.error);
    // The answer's candidates still pass the node test, less the name the adapter matched.
    EXPECT_EQ(names_of(g, run_path(g, "/*<t>[::k = \"v\"]", 0).frontier), "b");
    EXPECT_EQ(names_of(g, run_path(g, "/z[::k = \"v\"]", 0).frontier), "c b");
    EXPECT_EQ(names_of(g, run_path(g, "/c*[::k = \"v\"]", 0).frontier), "c");
    EXPECT_EQ(names_of(g, run_path(g, "//?z[::k = \"v\"]", 0).frontier), "c b");
}

TEST(StepRequests, AnUnappliedFilterStillRuns) {
    LinkTreeAdapter g = flat();
    g.step_answer = [](NodeId, const StepRequest& request) -> std::optional<StepCandidates> {
        return StepCandidates{{{3, 1}}, std::vector<std::uint8_t>(request.tests.size(), 0)};
    };
    navtest::PathRun run = run_path(g, "/*[::k = \"v\"]", 0);
    EXPECT_TRUE(run.frontier.empty());  // the bracket ran: the source has no property k
    EXPECT_FALSE(run.error);
}

TEST(StepRequests, ManyChildrenKeepTheirOrderUnderEveryKindOfBracket) {
    LinkTreeAdapter g;
    NodeId r = g.add(std::nullopt, "r");
    for (int i = 0; i < 10000; ++i) g.add(r, "n" + std::to_string(i));
    struct Case {
        const char* path;
        std::size_t count;
        const char* first;
        const char* last;
    };
    const std::vector<Case> cases = {
        {"/*", 10000, "n0", "n9999"},
        {"/*[::name == \"n1\"*]", 1111, "n1", "n1999"},
        {"/*[::name == \"n1\"*][::name == *\"9\"]", 111, "n19", "n1999"},
        {"/*[::name == \"n1\"*][500]", 1, "n1388", "n1388"},
        {"/*[9000][::name == \"n8\"*]", 1, "n8999", "n8999"},
        {"/*[4096..4098]", 3, "n4095", "n4097"},
    };
    for (const Case& c : cases) {
        const navtest::PathRun run = run_path(g, c.path, 0);
        ASSERT_EQ(run.frontier.size(), c.count) << c.path;
        EXPECT_EQ(g.name(run.frontier.front().node), c.first) << c.path;
        EXPECT_EQ(g.name(run.frontier.back().node), c.last) << c.path;
        for (std::size_t i = 1; i < run.frontier.size(); ++i)
            ASSERT_LT(run.frontier[i - 1].node, run.frontier[i].node) << c.path;
    }
}

TEST(NodeFieldValue, EachProjection) {
    LinkTreeAdapter g = flat();
    g.metadata_of_root.emplace("size", Value::make_int(3));
    g.metadata_of_root.emplace("kind", Value::make_text("flat"));
    auto field = [&](NodeId node, ProjectionKind kind, std::optional<std::string> key) {
        return node_field_value(g, node, Projection{kind, std::move(key)});
    };
    EXPECT_EQ(field(2, ProjectionKind::Property, std::nullopt).as_int(), 2);
    EXPECT_EQ(field(2, ProjectionKind::Property, "name").as_text(), "b");
    EXPECT_TRUE(field(2, ProjectionKind::Property, "colour").is_null());
    // An absent property falls back to the adapter's property metadata of that name.
    EXPECT_EQ(field(0, ProjectionKind::Property, "size").as_int(), 3);
    EXPECT_TRUE(field(0, ProjectionKind::Property, "kind").is_null());
    EXPECT_EQ(field(0, ProjectionKind::AdapterMeta, "kind").as_text(), "flat");
    EXPECT_TRUE(field(1, ProjectionKind::AdapterMeta, "kind").is_null());
}

}  // namespace
}  // namespace tolvo::step_requests_test
