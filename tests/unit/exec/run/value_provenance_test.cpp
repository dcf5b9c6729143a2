// What `:::key` after a value reads of the nodes the value came from: the distinct identities of
// those nodes, completed for the run, with the latest instant of repeats kept.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exec/run/frame.h"
#include "exec/run/identities.h"
#include "exec/run/value_provenance.h"

namespace tolvo {
namespace {

// Node 0 is the root; nodes 1.. are its children "n1", "n2", ... with the identities given.
class IdentityAdapter final : public Adapter {
public:
    std::map<NodeId, std::pair<std::vector<NodeIdentity>, std::uint32_t>> identities;
    std::vector<NodeId> children(NodeId node) const override {
        if (node != 0) return {};
        std::vector<NodeId> out;
        for (NodeId i = 1; i <= 9; ++i) out.push_back(i);
        return out;
    }
    std::optional<std::string> name(NodeId node) const override {
        if (node == 0) return std::nullopt;
        return "n" + std::to_string(node);
    }
    std::optional<NodeId> parent(NodeId node) const override {
        if (node == 0) return std::nullopt;
        return NodeId{0};
    }
    std::optional<Value> metadata(NodeId, std::string_view) const override { return std::nullopt; }
    std::pair<std::vector<NodeIdentity>, std::uint32_t> node_identities(NodeId node) const override {
        auto it = identities.find(node);
        return it == identities.end() ? std::pair<std::vector<NodeIdentity>, std::uint32_t>{} : it->second;
    }
};

NodeIdentity identity(std::optional<std::string> source, std::optional<std::string> dpid,
                      std::optional<std::int64_t> secs = {}, std::optional<std::string> path = {}) {
    NodeIdentity out;
    out.source = std::move(source);
    out.node = std::move(dpid);
    out.path = std::move(path);
    if (secs) {
        out.instant = Instant{*secs, 0, std::nullopt};
        out.instant_from = kInstantFromSource;
    }
    return out;
}

ProvenanceSet entries(std::vector<ProvenanceEntry> list, std::uint32_t elided = 0) {
    ProvenanceSet set;
    set.entries = std::move(list);
    set.elided = elided;
    return set;
}

::testing::AssertionResult same(const Value& a, const Value& b) {
    if (values_equal(a, b)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the values differ";
}

Value read(const Adapter& adapter, const ProvenanceSet& set, std::string_view key) {
    return read_value_provenance(adapter, set, key).value_or(Value::make_text("<none>"));
}

TEST(ValueProvenance, AValueThatTouchedNoNode) {
    IdentityAdapter adapter;
    const ProvenanceSet empty;
    for (std::string_view key : {"source", "path", "dpid", "instant", "origin", "%origin", "provenance"})
        EXPECT_TRUE(read(adapter, empty, key).is_null()) << key;
    EXPECT_TRUE(same(read(adapter, empty, "elided"), Value::make_int(0)));
    EXPECT_TRUE(same(read(adapter, empty, "@origin"), Value::make_list(ValueList{})));
    EXPECT_TRUE(same(read(adapter, empty, "@provenance"), Value::make_list(ValueList{})));
    EXPECT_TRUE(same(read(adapter, empty, "%provenance"), provenance_record(NodeIdentity{})));
    EXPECT_TRUE(same(read(adapter, empty, "Source"), Value::make_text("<none>")));
}

TEST(ValueProvenance, RepeatsOfAnIdentityKeepTheLatestInstant) {
    IdentityAdapter adapter;
    adapter.identities[1] = {{identity("a.json", "k", 100, "/p1")}, 0};
    adapter.identities[2] = {{identity("a.json", "k", 300, "/p2")}, 2};
    adapter.identities[3] = {{identity("b.json", std::nullopt, 200)}, 0};
    const ProvenanceSet set = entries({{1, 0}, {2, 0}, {3, 4}}, 1);
    EXPECT_TRUE(same(read(adapter, set, "provenance"),
                     Value::make_text("?a.json@1970-01-01T00:05:00#k;b.json@1970-01-01T00:03:20;+3")));
    EXPECT_TRUE(same(read(adapter, set, "path"), Value::make_text("/p1")));
    EXPECT_TRUE(same(read(adapter, set, "instant"), Value::make_instant({300, 0, std::nullopt})));
    EXPECT_TRUE(same(read(adapter, set, "elided"), Value::make_int(3)));
    EXPECT_EQ(read(adapter, set, "@provenance").as_list().size(), 2u);
    EXPECT_TRUE(same(read(adapter, set, "%origin"), origin_record(1, 0)));
    EXPECT_TRUE(same(read(adapter, set, "@origin").as_list().back(), origin_record(3, 4)));
}

TEST(ValueProvenance, NodesWithoutIdentitiesGetTheirNamePathAndTheRunTime) {
    IdentityAdapter adapter;
    RunOptions options;
    options.now = RunInstant{1700000000, 5};
    push_run_frame(options);
    const NodeIdentityList list = identities_of_node(adapter, 4);
    const Value text = read(adapter, entries({{4, 0}, {5, 0}}), "provenance");
    const Value records = read(adapter, entries({{4, 0}, {5, 0}}), "@provenance");
    pop_run_frame();
    ASSERT_EQ(list.identities.size(), 1u);
    EXPECT_EQ(list.identities[0].path, "/n4");
    EXPECT_EQ(list.identities[0].instant, (Instant{1700000000, 5, std::int16_t{0}}));
    EXPECT_EQ(list.identities[0].instant_from, kInstantFromAccess);
    EXPECT_TRUE(same(text, Value::make_text("?@2023-11-14T22:13:20Z")));
    EXPECT_EQ(records.as_list().size(), 2u) << "one record per distinct name path";
}

TEST(Identities, OriginIdsKeepEveryBitPattern) {
    std::vector<NodeId> ids;
    const NodeId high = (NodeId{0x85} << 56) | 7;
    collect_origin_ids(Value::make_list(ValueList{origin_record(4, 0), origin_record(high, 2), Value::make_int(-1)}),
                       ids);
    EXPECT_EQ(ids, (std::vector<NodeId>{4, high, ~NodeId{0}}));
}

TEST(Identities, MergingAndCompleting) {
    NodeIdentity first = identity(std::nullopt, std::nullopt, 5);
    NodeIdentity second = identity("s", "d", 9, "/p");
    NodeIdentity merged = merge_identities(first, second);
    EXPECT_EQ(merged.source, "s");
    EXPECT_EQ(merged.instant, first.instant);
    NodeIdentityList completed = identity_list_with({{}, 3}, second);
    EXPECT_EQ(completed.identities, std::vector<NodeIdentity>{second});
    EXPECT_EQ(completed.elided, 3u);
    NodeIdentity equal_a = identity("a", std::nullopt, 5);
    NodeIdentity equal_b = identity("b", std::nullopt, 5);
    equal_b.instant->offset = 60;
    const std::vector<NodeIdentity> both{equal_a, equal_b};
    EXPECT_EQ(latest_identity_instant(both), equal_b.instant);
}

}  // namespace
}  // namespace tolvo
