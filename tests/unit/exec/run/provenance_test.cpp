#include "exec/run/provenance.h"

#include <gtest/gtest.h>

#include <thread>

#include "exec/run/provenance_scope.h"
#include "exec/run/provenance_text.h"
#include "exec/run/frame.h"

namespace tolvo::provenance_test {
namespace {

using Entries = std::vector<ProvenanceEntry>;

ProvenanceSet set_of(Entries entries, std::uint32_t elided = 0) {
    ProvenanceSet set;
    set.entries = std::move(entries);
    set.elided = elided;
    return set;
}

Provenance prov_of(Entries entries, std::uint32_t elided = 0) {
    return provenance_from_entries(set_of(std::move(entries), elided));
}

TEST(Provenance, AddEntryIsDistinctByNodeAndOrdinal) {
    ProvenanceSet set;
    provenance_add_entry(set, 5, 1);
    provenance_add_entry(set, 5, 1);
    EXPECT_EQ(set.entries, (Entries{{5, 1}}));
    provenance_add_entry(set, 5, 2);
    EXPECT_EQ(set.entries, (Entries{{5, 1}, {5, 2}}));
}

TEST(Provenance, TenEntriesKeepEightAndCountTheRest) {
    ProvenanceSet set;
    for (NodeId n = 1; n <= 10; ++n) provenance_add_entry(set, n, 0);
    ASSERT_EQ(set.entries.size(), 8u);
    EXPECT_EQ(set.entries.front().node, 1u);
    EXPECT_EQ(set.entries.back().node, 8u);
    EXPECT_EQ(set.elided, 2u);
    provenance_add_entry(set, 10, 0);  // an elided entry is not remembered
    EXPECT_EQ(set.elided, 3u);
}

TEST(Provenance, AbsorbSaturatesElided) {
    ProvenanceSet set = set_of({}, 4294967294u);
    provenance_absorb(set, set_of({}, 4));
    EXPECT_EQ(set.elided, 4294967295u);
    provenance_add_entry(set, 1, 0);
    EXPECT_EQ(set.elided, 4294967295u);
}

TEST(Provenance, AbsorbIntoItselfKeepsEntries) {
    ProvenanceSet set = set_of({{1, 0}, {2, 0}}, 3);
    provenance_absorb(set, set);
    EXPECT_EQ(set.entries, (Entries{{1, 0}, {2, 0}}));
    EXPECT_EQ(set.elided, 6u);
}

TEST(Provenance, UnionKeepsPartsAndOrder) {
    ProvenancePartList parts{{"A", prov_of({{1, 1}, {2, 1}})}, {"B", prov_of({{2, 1}, {3, 1}}, 1)}};
    Provenance u = provenance_union(parts);
    EXPECT_EQ(u.entries, (Entries{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(u.elided, 1u);
    ASSERT_EQ(provenance_parts(u).size(), 2u);
    EXPECT_EQ(provenance_parts(u)[0].name, "A");
    EXPECT_EQ(provenance_parts(u)[1].name, "B");
}

TEST(Provenance, UnionBeyondEightCountsAndAddsPartCounts) {
    ProvenancePartList parts;
    for (NodeId n = 0; n < 12; ++n) parts.push_back({std::to_string(n), prov_of({{n, 0}}, 1)});
    Provenance u = provenance_union(std::move(parts));
    EXPECT_EQ(u.entries.size(), 8u);
    EXPECT_EQ(u.elided, 4u + 12u);
}

TEST(Provenance, UnionOfNothingIsEmpty) {
    Provenance u = provenance_union({});
    EXPECT_TRUE(u.entries.empty());
    EXPECT_EQ(u.elided, 0u);
    EXPECT_TRUE(provenance_parts(u).empty());
}

TEST(Provenance, MergeNamesPartsByIndexAndPartsComeBack) {
    Provenance a = prov_of({{1, 0}}), b = prov_of({{2, 0}}), c = prov_of({{3, 0}}, 2);
    Provenance p = merge_provenances({a, b, c});
    ASSERT_EQ(provenance_parts(p).size(), 3u);
    EXPECT_EQ(provenance_parts(p)[2].name, "2");
    Provenance second = provenance_part_at(p, 1);
    EXPECT_EQ(second.entries, (Entries{{2, 0}}));
    Provenance missing = provenance_part_at(p, 7);
    EXPECT_EQ(missing.entries, p.entries);
    EXPECT_EQ(missing.elided, 2u);
    EXPECT_TRUE(provenance_parts(missing).empty());
}

TEST(Provenance, MergeNamesEleventhPartTen) {
    std::vector<Provenance> many(11);
    Provenance p = merge_provenances(std::move(many));
    EXPECT_EQ(provenance_parts(p)[10].name, "10");
}

TEST(Provenance, PartTakesFirstOfRepeatedName) {
    Provenance p = provenance_union({{"x", prov_of({{1, 0}})}, {"x", prov_of({{2, 0}})}});
    EXPECT_EQ(provenance_part(p, "x").entries, (Entries{{1, 0}}));
}

TEST(Provenance, DetachedCopyDropsPartsPlainCopyShares) {
    Provenance p = merge_provenances({prov_of({{1, 0}}), prov_of({{2, 0}})});
    Provenance copy = p;
    EXPECT_EQ(copy.parts, p.parts);
    Provenance detached = provenance_detached_copy(p);
    EXPECT_TRUE(provenance_parts(detached).empty());
    EXPECT_EQ(detached.entries, p.entries);
}

template <class F>
void on_fresh_thread(F body) {
    std::thread worker(body);
    worker.join();
}

TEST(ProvenanceScope, CollectReturnsWhatEvaluationNoted) {
    on_fresh_thread([] {
        push_run_frame();
        auto [nothing, empty] = collect_provenance([] { return 0; });
        EXPECT_TRUE(empty.entries.empty());
        auto [result, set] = collect_provenance([] {
            for (NodeId n = 1; n <= 12; ++n) prov_note_node(n);
            return 42;
        });
        EXPECT_EQ(result, 42);
        EXPECT_EQ(set.entries.size(), 8u);
        EXPECT_EQ(set.elided, 4u);
        EXPECT_TRUE(run_stack_tls().back().prov_collectors.empty());
        pop_run_frame();
    });
}

TEST(ProvenanceScope, ShieldKeepsNodesFromOuterCollector) {
    on_fresh_thread([] {
        push_run_frame();
        auto [r, outer] = collect_provenance([] {
            prov_note_node(1);
            shield_provenance([] {
                prov_note_node(7);
                return 0;
            });
            auto [r2, inner] = collect_provenance([] {
                prov_note_node(8);
                return 0;
            });
            return 0;
        });
        EXPECT_EQ(outer.entries, (Entries{{1, 0}}));
        auto [r3, merged] = collect_provenance([] {
            auto [r4, inner] = collect_provenance([] {
                prov_note_node(8);
                return 0;
            });
            prov_merge_into_collector(inner);
            return 0;
        });
        EXPECT_EQ(merged.entries, (Entries{{8, 0}}));
        pop_run_frame();
    });
}

TEST(ProvenanceScope, CollectorPoppedWhenEvaluationUnwinds) {
    on_fresh_thread([] {
        push_run_frame();
        try {
            collect_provenance([]() -> int { throw 1; });
        } catch (int) {
        }
        EXPECT_TRUE(run_stack_tls().back().prov_collectors.empty());
        pop_run_frame();
    });
}

NodeIdentity identity(std::optional<std::string> source, std::optional<Instant> instant = std::nullopt,
                      std::optional<std::string> node = std::nullopt, std::optional<std::string> path = std::nullopt) {
    NodeIdentity id;
    id.source = std::move(source);
    id.instant = instant;
    id.node = std::move(node);
    id.path = std::move(path);
    return id;
}

constexpr std::int64_t k20240102 = 1704153600;  // 2024-01-02T00:00:00Z

struct SuffixCase {
    const char* label;
    std::vector<NodeIdentity> identities;
    std::uint32_t elided;
    std::optional<std::string> expected;
};

class ProvenanceText : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(ProvenanceText, ShowsDistinctIdentitiesAndTheElidedCount) {
    EXPECT_EQ(provenance_suffix_text(GetParam().identities, GetParam().elided), GetParam().expected)
        << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProvenanceText,
    ::testing::Values(
        SuffixCase{"instant without fraction, at its offset",
                   {identity("data.json", Instant{k20240102 + 3 * 3600 + 4 * 60 + 5, 500000000, 0}, "k")},
                   0,
                   "?data.json@2024-01-02T03:04:05Z#k"},
        SuffixCase{"midnight without offset is a date", {identity(std::nullopt, Instant{k20240102, 0, {}})}, 0,
                   "?@2024-01-02"},
        SuffixCase{"offset chooses the wall clock", {identity("a", Instant{k20240102, 0, 90})}, 0,
                   "?a@2024-01-02T01:30:00+01:30"},
        SuffixCase{"repeats listed once, then the count",
                   {identity("a.json"), identity("a.json"), identity(std::nullopt, std::nullopt, "k")},
                   3,
                   "?a.json;#k;+3"},
        SuffixCase{"no count when nothing was left out",
                   {identity("a.json"), identity("a.json"), identity(std::nullopt, std::nullopt, "k")},
                   0,
                   "?a.json;#k"},
        SuffixCase{"count saturated", {identity("a")}, 4294967295u, "?a;+4294967295"},
        SuffixCase{"a path alone shows nothing", {identity(std::nullopt, std::nullopt, std::nullopt, "/x")}, 5,
                   std::nullopt},
        SuffixCase{"no identities, only a count", {}, 2, std::nullopt},
        SuffixCase{"leading marks of a source collapse", {identity("??q"), identity("q")}, 0, "?q"}));

TEST(ProvenanceText, IdentityWithOnlyAPathHasNoText) {
    EXPECT_FALSE(identity_text(identity(std::nullopt, std::nullopt, std::nullopt, "/a/b")));
    EXPECT_EQ(identity_text(identity("s", std::nullopt, std::nullopt, "/a/b")), "?s");
}

}  // namespace
}  // namespace tolvo::provenance_test
