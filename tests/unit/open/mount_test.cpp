#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

#include "exec/run/frame.h"
#include "formats/json/adapter.h"
#include "open/mount/adapter.h"
#include "open/mount/mounting.h"

namespace tolvo::mount_test {
namespace {

constexpr NodeId kTag1 = NodeId{1} << 56;
constexpr NodeId kTag2 = NodeId{2} << 56;

BoxedAdapter json_source(std::string_view text) {
    std::expected<JsonAdapter, json::JsonError> adapter = parse_json(text);
    EXPECT_TRUE(adapter.has_value());
    return BoxedAdapter(std::make_unique<JsonAdapter>(std::move(*adapter)));
}

// A source with a root of its own choosing, a chosen quantifier bound and
// one child whose id is given.
class FakeSource final : public Adapter {
public:
    FakeSource(NodeId root, NodeId child, std::uint64_t bound) : root_(root), child_(child), bound_(bound) {}
    NodeId root() const override { return root_; }
    std::vector<NodeId> children(NodeId node) const override {
        return node == root_ ? std::vector<NodeId>{child_} : std::vector<NodeId>{};
    }
    std::optional<std::string> name(NodeId node) const override {
        return node == child_ ? std::optional<std::string>("kid") : std::nullopt;
    }
    std::optional<NodeId> parent(NodeId node) const override {
        return node == child_ ? std::optional<NodeId>(root_) : std::nullopt;
    }
    std::optional<Value> metadata(NodeId, std::string_view) const override { return std::nullopt; }
    std::optional<std::vector<NodeId>> resolve_text(std::string_view scope, std::string_view,
                                                    std::optional<std::string_view>, NodeId) const override {
        if (scope == "/x") return std::vector<NodeId>{child_};
        return std::nullopt;
    }
    std::uint64_t quantifier_bound() const override { return bound_; }

private:
    NodeId root_;
    NodeId child_;
    std::uint64_t bound_;
};

BoxedAdapter fake_source(NodeId root, NodeId child, std::uint64_t bound = 32) {
    return BoxedAdapter(std::make_unique<FakeSource>(root, child, bound));
}

MountAdapter mount_of(std::vector<MountSource> sources) {
    std::expected<MountAdapter, std::string> mount = MountAdapter::open(std::move(sources));
    EXPECT_TRUE(mount.has_value());
    return std::move(*mount);
}

std::vector<MountSource> two_json_sources() {
    std::vector<MountSource> sources;
    sources.push_back(MountSource{"a", "a.json", json_source(R"({"x": {"y": 1}})")});
    sources.push_back(MountSource{"b", "b.json", json_source(R"({"z": 2})")});
    return sources;
}

TEST(MountAdapter, RootChildrenAreTaggedSourceRoots) {
    const MountAdapter mount = mount_of(two_json_sources());
    const NodeId root_a = mount.sources()[0].adapter.root();
    const NodeId root_b = mount.sources()[1].adapter.root();
    EXPECT_EQ(mount.root(), 0u);
    EXPECT_EQ(mount.children(0), (std::vector<NodeId>{kTag1 | root_a, kTag2 | root_b}));
    EXPECT_EQ(mount.parent(kTag1 | root_a), NodeId{0});
    EXPECT_EQ(mount.name(kTag2 | root_b), "b");
    EXPECT_EQ(mount.name(0), std::nullopt);
    EXPECT_EQ(mount.parent(0), std::nullopt);
    EXPECT_TRUE(mount.has_name(kTag1 | root_a, "a"));
    EXPECT_FALSE(mount.has_name(0, "a"));
}

TEST(MountAdapter, ContainsOnlyTheRootAtTheMountLevel) {
    const MountAdapter mount = mount_of(two_json_sources());
    EXPECT_TRUE(mount.contains(0));
    EXPECT_FALSE(mount.contains(5));
    EXPECT_EQ(mount.children(5), mount.children(0));
}

TEST(MountAdapter, AllOnesIsTheSourceRoot) {
    const MountAdapter mount = mount_of(two_json_sources());
    const NodeId all_ones = kTag1 | kMountLowMask;
    EXPECT_EQ(mount.name(all_ones), "a");
    const std::vector<NodeId> kids = mount.children(all_ones);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(kids[0] >> 56, 1u);
    EXPECT_EQ(mount.name(kids[0]), "x");
    EXPECT_EQ(mount.parent(kids[0]), kTag1 | mount.sources()[0].adapter.root());
}

TEST(MountAdapter, NamedChildrenAndStepsAtTheRoot) {
    const MountAdapter mount = mount_of(two_json_sources());
    const NodeId root_b = kTag2 | mount.sources()[1].adapter.root();
    EXPECT_EQ(mount.children_named(0, "b"), std::vector<NodeId>{root_b});
    const Value one = Value::make_int(1);
    StepRequest step;
    step.name = "b";
    step.tests.push_back(StepValueTest{0, "z", &one, 0});
    const std::optional<StepCandidates> found = mount.children_for_step(0, step);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->candidates, (std::vector<Candidate>{{root_b, 1}}));
    EXPECT_EQ(found->applied, std::vector<std::uint8_t>{0});
    step.descendants = true;
    EXPECT_FALSE(mount.children_for_step(0, step));
    StepRequest any;
    EXPECT_FALSE(mount.children_for_step(0, any));
}

TEST(MountAdapter, ResolveTextRoutesOnlyItsOwnScope) {
    std::vector<MountSource> sources;
    sources.push_back(MountSource{"a", "a", fake_source(0, 7)});
    sources.push_back(MountSource{"b", "b", fake_source(0, 8)});
    const MountAdapter mount = mount_of(std::move(sources));
    const NodeId node_a = kTag1 | 7;
    EXPECT_EQ(mount.resolve_text("/a/x", "p", std::nullopt, node_a), std::vector<NodeId>{node_a});
    EXPECT_EQ(mount.resolve_text("/a", "p", std::nullopt, node_a), std::nullopt);
    EXPECT_EQ(mount.resolve_text("/b/x", "p", std::nullopt, node_a), std::nullopt);
}

TEST(MountAdapter, QuantifierBoundIsTheLargest) {
    std::vector<MountSource> sources;
    sources.push_back(MountSource{"a", "a.json", json_source("{}")});
    sources.push_back(MountSource{"b", "b", fake_source(0, 1, 100)});
    EXPECT_EQ(mount_of(std::move(sources)).quantifier_bound(), 100u);
}

TEST(MountAdapter, CrossSourcePairsNeverReachASource) {
    const MountAdapter mount = mount_of(two_json_sources());
    const NodeId a = kTag1 | mount.sources()[0].adapter.root();
    const NodeId b = kTag2 | mount.sources()[1].adapter.root();
    EXPECT_EQ(mount.link_property(a, "l", b, "p"), std::nullopt);
    EXPECT_EQ(mount.reference_presence(a, b), std::nullopt);
    EXPECT_TRUE(mount.reference_properties(a, b).empty());
}

TEST(MountAdapter, TooManySourcesAreRefused) {
    std::vector<MountSource> sources;
    for (int i = 0; i < 255; ++i) sources.push_back(MountSource{"s" + std::to_string(i), "t", fake_source(0, 1)});
    std::expected<MountAdapter, std::string> refused = MountAdapter::open(std::move(sources));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "255 mounts; at most 254 can be mounted together");

    std::vector<MountSource> fitting;
    for (int i = 0; i < 254; ++i) fitting.push_back(MountSource{"s" + std::to_string(i), "t", fake_source(0, 1)});
    const MountAdapter mount = mount_of(std::move(fitting));
    EXPECT_EQ(mount.children(0).back() >> 56, 0xFEu);
}

TEST(MountAdapter, AnIdPast56BitsFailsTheRun) {
    std::vector<MountSource> sources;
    sources.push_back(MountSource{"wide", "w", fake_source(0, NodeId{1} << 56)});
    sources.push_back(MountSource{"b", "b", fake_source(0, 1)});
    const MountAdapter mount = mount_of(std::move(sources));
    push_run_frame();
    EXPECT_TRUE(mount.children(kTag1).empty());
    pop_run_frame();
    const std::optional<std::string> failure = take_run_error();
    EXPECT_EQ(failure, "mount: source 'wide' gave the node id 72057594037927936, which does not fit in the 56 bits "
                       "a mounted source's ids must fit in");
}

TEST(MountAdapter, ARootIdPast56BitsReadsBackAsTheRoot) {
    std::vector<MountSource> sources;
    sources.push_back(MountSource{"wide", "w", fake_source(~NodeId{0}, 3)});
    sources.push_back(MountSource{"b", "b", fake_source(0, 1)});
    const MountAdapter mount = mount_of(std::move(sources));
    const NodeId root = mount.children(0).front();
    EXPECT_EQ(root, kTag1 | kMountLowMask);
    EXPECT_EQ(mount.children(root), std::vector<NodeId>{kTag1 | 3});
    EXPECT_EQ(mount.parent(kTag1 | 3), root);
}

TEST(MountAdapter, EstimatesAtTheRootAskNoSource) {
    std::vector<MountSource> sources;
    for (const char* name : {"a", "b", "c"}) sources.push_back(MountSource{name, name, fake_source(0, 1)});
    const MountAdapter mount = mount_of(std::move(sources));
    StepRequest any;
    const std::optional<Estimate> all = mount.walk_path({}, any);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->nodes, (std::pair<std::uint64_t, std::uint64_t>{3, 3}));
    EXPECT_EQ(all->confidence, Confidence::Exact);
    StepRequest named;
    named.name = "b";
    EXPECT_EQ(mount.walk_path({}, named)->nodes, (std::pair<std::uint64_t, std::uint64_t>{0, 1}));
    StepRequest deep;
    deep.descendants = true;
    EXPECT_FALSE(mount.walk_path({}, deep));  // a source without an estimate
}

class MountOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("tolvo-mount-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "site");
        std::ofstream(dir_ / "x.json") << R"({"a": {"b": 1}})";
        std::ofstream(dir_ / "site.db") << "";
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

TEST_F(MountOnDisk, IdentityOfANodeOfAFile) {
    std::vector<MountSource> sources;
    sources.push_back(MountSource{"x", "x.json", json_source(R"({"a": {"b": 1}})")});
    sources.push_back(MountSource{"r", "redis://u:pw@h/r", json_source("{}")});
    const MountAdapter mount = mount_of(std::move(sources));
    const NodeId a = mount.children(mount.children(0)[0])[0];
    const NodeId b = mount.children(a)[0];
    const NodeIdentity identity = mount.node_identity(b);
    EXPECT_EQ(identity.source, "x.json");
    EXPECT_EQ(identity.path, "/a/b");
    ASSERT_TRUE(identity.instant);
    EXPECT_EQ(identity.instant->offset, std::int16_t{0});
    EXPECT_EQ(identity.instant_from, kInstantFromSource);
    const NodeIdentity masked = mount.node_identity(mount.children(0)[1]);
    EXPECT_EQ(masked.source, "redis://u:***@h/r");
    EXPECT_EQ(masked.path, "/");
    EXPECT_FALSE(masked.instant);
    EXPECT_EQ(mount.node_identities(b).first.size(), 1u);
}

TEST_F(MountOnDisk, LocatorPrefixes) {
    const std::string base = std::filesystem::current_path().string();
    std::vector<MountSource> sources;
    // A scheme before an absolute path is no URL: the file behind it gives the prefix.
    sources.push_back(MountSource{"site", "web:" + base + "/site.db", fake_source(0, 1)});
    sources.push_back(MountSource{"dir", "  site ", fake_source(0, 1)});
    sources.push_back(MountSource{"gone", "nothing-here", fake_source(0, 1)});
    sources.push_back(MountSource{"db", "postgres://u:pw@h/db", fake_source(0, 1)});
    sources.push_back(MountSource{"blank", "   ", fake_source(0, 1)});
    // An opaque URL stays a URL even where a file of its path exists.
    sources.push_back(MountSource{"opaque", "web:site.db", fake_source(0, 1)});
    const MountAdapter mount = mount_of(std::move(sources));
    const std::vector<std::pair<std::string, NodeId>> expected{
        {base + "/site.db", kTag1}, {base + "/site/", kTag2}, {"nothing-here", NodeId{3} << 56},
        {"postgres://u:***@h/db", NodeId{4} << 56}, {"web:site.db", NodeId{6} << 56}};
    EXPECT_EQ(mount.root_locators(), expected);
}

TEST_F(MountOnDisk, MountNames) {
    EXPECT_EQ(mount_name("a/x.json"), "x");
    EXPECT_EQ(mount_name("git:repo"), "repo");
    EXPECT_EQ(mount_name("mail:jq-maildir"), "jq-maildir");
    EXPECT_EQ(mount_name("text:notes.rst"), "notes");
    EXPECT_EQ(mount_name("code:lib/main.rs"), "main");
    EXPECT_EQ(mount_name("corpus:texts"), "texts");
    EXPECT_EQ(mount_name("git:"), "git:");
    EXPECT_EQ(mount_name("mail:box?encoding=latin1"), "box");
    EXPECT_EQ(mount_name("corpus:a.txt?conllu=a.conllu"), "a");
    EXPECT_EQ(mount_name("archive.tar.gz"), "archive.tar");
    EXPECT_EQ(mount_name(".profile"), ".profile");
    EXPECT_EQ(mount_name("dir/"), "dir");
    EXPECT_EQ(mount_name(".."), "..");
    EXPECT_EQ(mount_name("a/\xff.json"), "a/\xff.json");
}

}  // namespace
}  // namespace tolvo::mount_test
