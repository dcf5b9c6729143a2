#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

#include "files/fs/adapter.h"
#include "formats/json/adapter.h"
#include "open/compose/compose.h"
#include "open/compose/reading.h"

namespace tolvo {
namespace {

// A JSON document standing for a database: its string members are the
// cells, named by their column. It declares no references and records the
// batches it is asked to prefetch.
class CellsHost final : public Adapter {
public:
    explicit CellsHost(std::string_view text) : json_(std::make_unique<JsonAdapter>(*parse_json(text))) {}

    NodeId root() const override { return json_->root(); }
    std::vector<NodeId> children(NodeId node) const override { return json_->children(node); }
    std::optional<std::string> name(NodeId node) const override { return json_->name(node); }
    std::optional<NodeId> parent(NodeId node) const override { return json_->parent(node); }
    std::vector<std::string> traits(NodeId node) const override { return json_->traits(node); }
    PropertyList properties(NodeId node) const override { return json_->properties(node); }
    std::optional<Value> default_value(NodeId node) const override { return json_->default_value(node); }
    std::optional<Value> metadata(NodeId node, std::string_view key) const override {
        return json_->metadata(node, key);
    }
    bool declares_references() const override { return false; }
    void prefetch(std::span<const NodeId> nodes, std::uint8_t) const override {
        batches->emplace_back(nodes.begin(), nodes.end());
    }
    std::string locator(NodeId node) const { return json_->locator(node); }

    std::shared_ptr<std::vector<std::vector<NodeId>>> batches = std::make_shared<std::vector<std::vector<NodeId>>>();

private:
    std::unique_ptr<JsonAdapter> json_;
};

constexpr std::string_view kCells = R"({"rows":[
  {"payload":"{\"k\":[1,2],\"self\":{\"$ref\":\"#\"},\"up\":{\"$ref\":\"#/k\"}}","c":"int main(void) { return 0; }"},
  {"payload":"{\"z\":true}","n":5}
]})";

NodeId only(const std::vector<NodeId>& nodes) {
    EXPECT_EQ(nodes.size(), 1U);
    return nodes.empty() ? NodeId{0} : nodes.front();
}

class ComposeTest : public ::testing::Test {
protected:
    ComposeTest() : composed(ComposeAdapter::over(CellsHost(kCells))) {
        const NodeId rows = only(composed.host().children_named(composed.root(), "rows"));
        const std::vector<NodeId> row = composed.host().children(rows);
        payload = only(composed.host().children_named(row[0], "payload"));
        code = only(composed.host().children_named(row[0], "c"));
        payload2 = only(composed.host().children_named(row[1], "payload"));
        number = only(composed.host().children_named(row[1], "n"));
    }
    const CellsHost& host() const { return static_cast<const CellsHost&>(composed.host()); }

    ComposeAdapter composed;
    NodeId payload = 0, code = 0, payload2 = 0, number = 0;
};

TEST_F(ComposeTest, IdsAreIssuedInOrderAndTheDocumentRootIsTheLeaf) {
    constexpr NodeId kFirst = 0x0080000000000000ULL;
    EXPECT_FALSE(composed.graft_pair(kFirst));
    EXPECT_EQ(composed.root(), composed.host().root());
    const std::vector<NodeId> top = composed.children(payload);
    ASSERT_EQ(top.size(), 3U);
    EXPECT_EQ(top[0], kFirst);
    EXPECT_EQ(top[1], kFirst + 1);
    EXPECT_EQ(composed.children(payload), top);
    EXPECT_EQ(composed.pair_count(), 3U);
    EXPECT_EQ(composed.parent(top[0]), payload);
    EXPECT_EQ(composed.name(top[0]), "k");
    const std::uint32_t g = *composed.graft_of(payload);
    EXPECT_EQ(composed.graft_node_id(g, composed.graft(g).root), payload);
    EXPECT_EQ(composed.pair_count(), 3U);
    // Past the table an id is the host's, bit 55 and all.
    const NodeId past = kFirst + 100;
    EXPECT_FALSE(composed.graft_pair(past));
    EXPECT_EQ(composed.name(past), composed.host().name(past));
    EXPECT_EQ(composed.locator(top[0]), host().locator(payload) + "!/k");
    EXPECT_EQ(composed.locator(payload), host().locator(payload));
}

TEST_F(ComposeTest, NamesWithoutExtensionReadOnlyByContent) {
    EXPECT_FALSE(composed.children(payload2).empty());
    EXPECT_TRUE(composed.children(code).empty());
    EXPECT_TRUE(composed.children(number).empty());
    EXPECT_FALSE(composed.graft_of(code));
}

TEST_F(ComposeTest, TraitsAndPropertiesMeetAtTheLeaf) {
    const std::uint32_t g = *composed.graft_of(payload);
    const GraftedDocument& document = composed.graft(g);
    std::vector<std::string> expected = composed.host().traits(payload);
    for (const std::string& trait : document.document->traits(document.root))
        if (std::find(expected.begin(), expected.end(), trait) == expected.end()) expected.push_back(trait);
    EXPECT_EQ(composed.traits(payload), expected);
    for (const std::string& trait : document.document->traits(document.root))
        EXPECT_TRUE(composed.has_trait(payload, trait)) << trait;
    EXPECT_EQ(composed.properties(payload).size(), composed.host().properties(payload).size());
    const std::optional<Value> k = composed.property(payload, "k");
    const std::optional<Value> in_document = document.document->property(document.root, "k");
    ASSERT_TRUE(k && in_document);
    EXPECT_TRUE(values_equal(*k, *in_document));
    EXPECT_FALSE(composed.property(number, "k"));
}

TEST_F(ComposeTest, ChildrenNamedWithoutPathHookReadsTextCellsOnly) {
    const std::vector<NodeId> k = composed.children_named(payload, "k");
    ASSERT_EQ(k.size(), 1U);
    EXPECT_EQ(composed.name(k[0]), "k");
    EXPECT_TRUE(composed.children_named(number, "k").empty());
    EXPECT_EQ(composed.graft_count(), 1U);
}

TEST_F(ComposeTest, PrefetchLeavesGraftedIdsOut) {
    const std::vector<NodeId> top = composed.children(payload);
    const std::vector<NodeId> grafted_only{top[0], top[1]};
    composed.prefetch(grafted_only, 0);
    EXPECT_TRUE(host().batches->empty());
    const std::vector<NodeId> mixed{top[0], payload, top[1], code};
    composed.prefetch(mixed, 0);
    ASSERT_EQ(host().batches->size(), 1U);
    EXPECT_EQ(host().batches->front(), (std::vector<NodeId>{payload, code}));
}

// Grafting is lazy, so the answer may not depend on what has been read so far.
TEST_F(ComposeTest, DeclaresReferencesBeforeAndAfterAGraft) {
    EXPECT_EQ(composed.graft_count(), 0U);
    EXPECT_TRUE(composed.declares_references());
    (void)composed.children(payload);
    EXPECT_EQ(composed.graft_count(), 1U);
    EXPECT_TRUE(composed.declares_references());
}

// Across the boundary a node refers to another only when resolving its
// reference property here leads there.
TEST_F(ComposeTest, ReferencesAcrossTheBoundaryMustResolve) {
    const NodeId self = only(composed.children_named(payload, "self"));
    const NodeId up = only(composed.children_named(payload, "up"));
    const NodeId k = only(composed.children_named(payload, "k"));
    EXPECT_EQ(composed.reference_presence(self, payload), true);
    EXPECT_EQ(composed.reference_properties(self, payload), std::vector<std::string>{"$ref"});
    EXPECT_EQ(composed.reference_presence(self, payload2), std::nullopt);
    EXPECT_TRUE(composed.reference_properties(self, payload2).empty());
    EXPECT_EQ(composed.reference_presence(up, k), true);
    EXPECT_EQ(composed.reference_presence(payload, self), std::nullopt);
    const NodeId z = only(composed.children_named(payload2, "z"));
    EXPECT_EQ(composed.reference_presence(up, z), std::nullopt);
    EXPECT_EQ(composed.link_property(up, "$ref", z, "x"), std::nullopt);
}

TEST_F(ComposeTest, ReaderHookIsAskedBeforeTheFormats) {
    auto asked = std::make_shared<std::vector<std::string>>();
    composed.path_hook = [this](NodeId node) -> std::optional<std::string> {
        return "/nonexistent/" + composed.host().name(node).value_or("");
    };
    composed.reader_hook = [asked](const std::string& path) -> std::optional<GraftedDocument> {
        asked->push_back(path);
        if (!path.ends_with("payload")) return std::nullopt;
        return GraftedDocument::of(GraftKind::Text, *parse_json(R"({"hooked":1})"));
    };
    EXPECT_EQ(composed.name(only(composed.children(payload))), "hooked");
    EXPECT_EQ(composed.graft(*composed.graft_of(payload)).kind, GraftKind::Text);
    // Where the hook gives nothing, the leaf's own text is read.
    EXPECT_TRUE(composed.children(code).empty());
    (void)composed.children(payload);
    EXPECT_EQ(*asked, (std::vector<std::string>{"/nonexistent/payload", "/nonexistent/c"}));
}

TEST(GraftNames, CandidatesAndExtensions) {
    struct Case {
        std::string_view name;
        bool candidate;
    };
    for (const Case& c : {Case{"Data.JSON", true}, Case{"README", true}, Case{"json", true}, Case{"notes.", false},
                          Case{"notes.dat", false}, Case{"main.py", true}, Case{"x.TSV", true}})
        EXPECT_EQ(is_graft_candidate(c.name), c.candidate) << c.name;
    EXPECT_EQ(graft_extension("Data.JSON"), "json");
    EXPECT_FALSE(read_grafted_document("json", "k: v\n", false, false, {}));
    EXPECT_FALSE(read_grafted_document("c", "int x;", false, false, {}));
    EXPECT_EQ(read_grafted_document("README", "  <?xml version=\"1.0\"?><a/>", false, false, {})->kind,
              GraftKind::Xml);
    EXPECT_EQ(read_grafted_document("m.py", "x = 1\n", false, false, {})->kind, GraftKind::SyntaxTree);
    EXPECT_EQ(read_grafted_document("m.py", "x = 1\n", true, false, {})->kind, GraftKind::Code);
    // An HTML page is its element tree, or its prose when the prose readers are on.
    EXPECT_EQ(read_grafted_document("p.HTML", "<p>x</p>", false, false, {})->kind, GraftKind::Html);
    EXPECT_EQ(read_grafted_document("p.htm", "<p>x</p>", false, true, {})->kind, GraftKind::Text);
}

// Listing many files reads none of them; grafting them keeps only what was
// handed out.
TEST(GraftDirectory, ListingParsesNothing) {
    struct TempDir {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("tolvo-compose-" + std::to_string(::getpid()));
        TempDir() { std::filesystem::create_directories(path); }
        ~TempDir() { std::filesystem::remove_all(path); }
    } temp;
    const std::filesystem::path& dir = temp.path;
    constexpr int kFiles = 100000;
    // A few files linked many times each (file systems cap the links of one
    // file): the walk sees as many entries, at a fraction of the cost of
    // writing them.
    constexpr int kLinksEach = 10000;
    for (int i = 0; i < kFiles; ++i) {
        const std::filesystem::path file = dir / (std::to_string(i) + ".json");
        if (i % kLinksEach == 0) std::ofstream(file) << R"({"a":1})";
        else std::filesystem::create_hard_link(dir / (std::to_string(i - i % kLinksEach) + ".json"), file);
    }
    std::expected<FsAdapter, int> fs = FsAdapter::open(dir.string());
    ASSERT_TRUE(fs.has_value());
    ComposeAdapter composed = ComposeAdapter::over(std::move(*fs));
    const auto& host = static_cast<const FsAdapter&>(composed.host());
    composed.path_hook = [&host](NodeId node) { return host.readable_path(node); };
    auto asked = std::make_shared<std::size_t>(0);
    composed.reader_hook = [asked](const std::string&) -> std::optional<GraftedDocument> {
        ++*asked;
        return std::nullopt;
    };
    const std::vector<NodeId> files = composed.children(composed.root());
    ASSERT_EQ(files.size(), static_cast<std::size_t>(kFiles));
    for (NodeId file : files) ASSERT_TRUE(composed.name(file).has_value());
    EXPECT_EQ(*asked, 0U);
    EXPECT_EQ(composed.graft_count(), 0U);
    for (NodeId file : files) ASSERT_EQ(composed.children(file).size(), 1U);
    EXPECT_EQ(*asked, static_cast<std::size_t>(kFiles));
    EXPECT_EQ(composed.graft_count(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(composed.pair_count(), static_cast<std::size_t>(kFiles));
}

}  // namespace
}  // namespace tolvo
