// The web adapter's node ids, record cache and bulk reads over a store held in
// memory; the page-store tables' conversions; page addresses below a site base.

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "web/adapter.h"
#include "web/addresses.h"
#include "web/db/sqlite_store.h"
#include "web/db/tables.h"

namespace tolvo {
namespace {

// A store of `pages` top-level pages of one site, counting its bulk reads.
class CountingStore final : public PageStore {
public:
    explicit CountingStore(std::int64_t pages, std::vector<std::size_t>* bulk) : bulk_(bulk) {
        sites_.push_back(SiteRecord{1, "a.example", "https://a.example/", std::nullopt, false, pages, 0});
        for (std::int64_t id = 1; id <= pages; ++id) {
            PageRecord p;
            p.id = id;
            p.site_id = 1;
            p.name = "p" + std::to_string(id);
            p.path = p.name + ".html";
            p.depth = 1;
            p.tree_rank = id;
            records_[id] = p;
        }
    }
    const std::vector<SiteRecord>& sites() const override { return sites_; }
    const std::string& lowering() const override { return lowering_; }
    std::vector<std::int64_t> children(std::uint32_t, PageContainer container, std::optional<std::int64_t> parent) const override {
        std::vector<std::int64_t> out;
        if (container == PageContainer::Pages && !parent)
            for (const auto& [id, record] : records_) out.push_back(id);
        return out;
    }
    std::vector<std::int64_t> children_named(std::uint32_t, PageContainer, std::optional<std::int64_t>,
                                             std::string_view) const override {
        return {};
    }
    std::vector<std::pair<std::int64_t, std::uint32_t>> descendants_of_kind(std::uint32_t, PageContainer,
                                                                            std::optional<std::int64_t>,
                                                                            PageKind) const override {
        return {};
    }
    std::optional<PageRecord> page_record(std::int64_t id) const override {
        ++single_reads;
        auto hit = records_.find(id);
        if (hit == records_.end()) return std::nullopt;
        return hit->second;
    }
    std::vector<PageRecord> page_records(const std::vector<std::int64_t>& ids) const override {
        bulk_->push_back(ids.size());
        std::vector<PageRecord> out;
        for (std::int64_t id : ids)
            if (auto hit = records_.find(id); hit != records_.end()) out.push_back(hit->second);
        return out;
    }
    std::optional<std::string> page_html(std::int64_t) const override { return std::nullopt; }
    std::vector<std::int64_t> related(std::int64_t, PageRelation, bool) const override { return {}; }
    std::optional<std::int64_t> page_by_url(std::string_view) const override { return std::nullopt; }

    mutable int single_reads = 0;

private:
    std::vector<SiteRecord> sites_;
    std::string lowering_;
    std::map<std::int64_t, PageRecord> records_;
    std::vector<std::size_t>* bulk_;
};

TEST(WebNodeIds, FixedNodesAndPagesInFirstEncodedOrder) {
    std::vector<std::size_t> bulk;
    WebAdapter web = WebAdapter::open(std::make_unique<CountingStore>(3, &bulk));
    EXPECT_EQ(web.root(), 0u);
    EXPECT_EQ(web.encode_node(WebNode{WebNodeKind::Sites}), 0x0010000000000000u);
    EXPECT_EQ(web.encode_node(WebNode{WebNodeKind::Site, 1}), 0x0020000000100000u);
    EXPECT_EQ(web.encode_node(WebNode{WebNodeKind::Container, 1, PageContainer::Pages}), 0x0030000000400000u);
    EXPECT_EQ(web.encode_node(WebNode{WebNodeKind::Container, 1, PageContainer::Categories}), 0x0030000000500000u);
    EXPECT_EQ(web.encode_node(WebNode{WebNodeKind::Container, 1, PageContainer::Tags}), 0x0030000000600000u);
    const NodeId first = web.encode_node(WebNode{WebNodeKind::Page, 0, PageContainer::Pages, 3, 0});
    EXPECT_EQ(first, 0x0040000000000000u);
    EXPECT_EQ(web.encode_node(WebNode{WebNodeKind::Page, 0, PageContainer::Pages, 3, 4}), 0x0040000000000004u);
    EXPECT_EQ(web.encode_node(WebNode{WebNodeKind::Page, 0, PageContainer::Pages, 1, 0}), 0x0040000000100000u);
    EXPECT_EQ(web.encode_node(WebNode{WebNodeKind::Page, 0, PageContainer::Pages, 3, 0}), first);
    EXPECT_EQ(web.name(first), "p3");
    EXPECT_EQ(web.locator(first), "/sites/a.example/pages/p3.html");
    EXPECT_EQ(web.parent(first), 0x0030000000400000u);
    EXPECT_EQ(web.name(0x0020000000700000u), "");  // site 7 is no site of the store
    EXPECT_EQ(web.locator(0x0030000000600000u), "/sites/a.example/tags");
    // An id of the page area that was never issued names nothing.
    EXPECT_EQ(web.name(0x0040000000500000u), std::nullopt);
    EXPECT_TRUE(web.children(0x0040000000500000u).empty());
}

TEST(WebNodeIds, AMissingRecordGivesTheIdLocator) {
    std::vector<std::size_t> bulk;
    WebAdapter web = WebAdapter::open(std::make_unique<CountingStore>(1, &bulk));
    const NodeId gone = web.encode_node(WebNode{WebNodeKind::Page, 0, PageContainer::Pages, 42, 0});
    EXPECT_EQ(web.locator(gone), "/?42");
    EXPECT_EQ(web.name(gone), std::nullopt);
    EXPECT_EQ(web.parent(gone), std::nullopt);
}

TEST(WebRecords, BulkReadsGoInChunks) {
    std::vector<std::size_t> bulk;
    auto store = std::make_unique<CountingStore>(4001, &bulk);
    WebAdapter web = WebAdapter::open(std::move(store));
    web.prefetch_records({7});
    EXPECT_TRUE(bulk.empty());
    std::vector<std::int64_t> ids;
    for (std::int64_t id = 1; id <= 4001; ++id) ids.push_back(id);
    web.prefetch_records(ids);
    EXPECT_EQ(bulk, (std::vector<std::size_t>{2000, 2000, 1}));
    EXPECT_EQ(web.cached_records(), 4001u);
    web.prefetch_records(ids);
    EXPECT_EQ(bulk.size(), 3u);
}

TEST(WebRecords, TheCacheIsEmptiedWholeAtItsBound) {
    std::vector<std::size_t> bulk;
    WebAdapter web = WebAdapter::open(std::make_unique<CountingStore>(10, &bulk), 3);
    for (std::int64_t id = 1; id <= 3; ++id) ASSERT_TRUE(web.page_record(id));
    EXPECT_EQ(web.cached_records(), 3u);
    std::shared_ptr<const PageRecord> held = web.page_record(1);
    ASSERT_TRUE(web.page_record(4));
    EXPECT_EQ(web.cached_records(), 1u);
    EXPECT_EQ(held->name, "p1");  // a record a caller holds outlives the cache's entry
    // The container lists its pages after one bulk read of their records.
    bulk.clear();
    EXPECT_EQ(web.children(0x0030000000400000u).size(), 10u);
    EXPECT_FALSE(bulk.empty());
}

TEST(WebTables, PageRowConversions) {
    std::vector<StoreCell> row{std::int64_t{5}, std::int64_t{1}, std::string("Tags"), std::monostate{}, std::string("article"),
                               std::string("n"), std::string("n.html"), std::monostate{}, std::string("https://a/n.html"),
                               std::int64_t{1}, std::int64_t{9}, std::monostate{}, std::string(" [\"a\", \"b\"] "),
                               std::string("a, b"), std::monostate{}, std::int64_t{0}, std::monostate{},
                               std::monostate{}, std::int64_t{60}, std::monostate{}, std::int64_t{1}, std::int64_t{2},
                               std::int64_t{3}, std::int64_t{1}, std::int64_t{0}};
    std::optional<PageRecord> p = page_from_cells(row);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->container, PageContainer::Pages);
    EXPECT_EQ(p->kind, PageKind::Page);
    EXPECT_EQ(p->categories, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(p->tags.empty());
    ASSERT_TRUE(p->modified);
    EXPECT_EQ(p->modified->as_instant(), (Instant{0, 0, std::nullopt}));
    EXPECT_FALSE(p->published);  // an offset without seconds is no instant
    EXPECT_EQ(p->pagerank, 1.0);
    row[5] = std::monostate{};  // a NULL name
    EXPECT_FALSE(page_from_cells(row));
    row[5] = std::string("n");
    row[9] = 1.5;  // a real depth
    EXPECT_FALSE(page_from_cells(row));
    EXPECT_TRUE(json_string_list("[]").empty());
    EXPECT_TRUE(json_string_list("[\"a\", 1]").empty());
    EXPECT_TRUE(json_string_list("[\"a\"] x").empty());
    EXPECT_EQ(kind_from_word("Page"), std::nullopt);
    EXPECT_EQ(kind_from_word("redirect"), PageKind::Redirect);
}

TEST(WebAddresses, PathsBelowASiteBase) {
    struct Case {
        const char* address;
        const char* base;
        std::optional<std::string> path;
        std::vector<std::string> candidates;
    };
    const Case cases[] = {
        {"https://a.example/docs/intro", "https://a.example/docs/", "intro", {"intro", "intro.html", "intro/index.html"}},
        {"https://a.example/docs/", "https://a.example/docs/", "index.html", {"index.html"}},
        {"https://a.example/docs/a/", "https://a.example/docs/", "a/index.html", {"a/index.html", "a"}},
        {"https://a.example/docsextra/x.html", "https://a.example/docs", "extra/x.html", {"extra/x.html"}},
        {"https://a.example:8443/docs/r.pdf?x#y", "https://a.example/docs/", "r.pdf", {"r.pdf"}},
        {"https://a.example/release-1.2/notes", "https://a.example/", "release-1.2/notes",
         {"release-1.2/notes", "release-1.2/notes.html", "release-1.2/notes/index.html"}},
        {"https://a.example/", "https://a.example/", "index.html", {"index.html"}},
        {"https://a.example/docs/a%20b.html", "https://a.example/docs/", "a b.html", {"a b.html"}},
        {"https://b.example/docs/x", "https://a.example/docs/", std::nullopt, {}},
        {"http://a.example/docs/x", "https://a.example/docs/", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        std::optional<Url> address = parse_url(c.address);
        std::optional<Url> base = parse_url(c.base);
        ASSERT_TRUE(address && base) << c.address;
        std::optional<std::string> path = relative_page_path(*address, *base);
        EXPECT_EQ(path, c.path) << c.address;
        if (path) {
            EXPECT_EQ(page_path_candidates(*path), c.candidates) << c.address;
        }
    }
}

// The test site of the Python tests, as an SQLite store file.
std::string site_store_file() {
    std::ifstream in(std::string(TOLVO_FIXTURES) + "/web/site.sql");
    std::stringstream sql;
    sql << in.rdbuf();
    const std::string path = ::testing::TempDir() + "web_site_" + std::to_string(::getpid()) + ".db";
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return path;
}

TEST(WebSqliteStore, DescendantDepthWordsByScope) {
    const std::string path = site_store_file();
    auto store = SqliteStore::open(path);
    ASSERT_TRUE(store) << store.error();
    // Records come in the database's order; an id with no row is missing.
    std::vector<PageRecord> records = (*store)->page_records({5, 3, 99});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, 3);
    EXPECT_EQ(records[1].id, 5);
    EXPECT_EQ((*store)->lowering(), "tolvo-text-html 0.38.0-b");
    ASSERT_EQ((*store)->sites().size(), 2u);
    EXPECT_EQ((*store)->sites()[0].id, 1u);
    EXPECT_EQ((*store)->page_by_url("https://docs.example/docs/guide/intro.html#more"), 2);
    EXPECT_EQ((*store)->page_by_url("https://docs.example/docs/"), 4);  // the base names index.html
    EXPECT_EQ((*store)->page_by_url("https://other.example/docs/index.html"), std::nullopt);
    EXPECT_EQ((*store)->page_html(4), "<html><body><p>Welcome. <a href=\"guide/intro.html#more\">On</a> "
                                      "<a href=\"guide/intro.html#nowhere\">Off</a> "
                                      "<a href=\"https://else.example/x\">Out</a></p></body></html>");
    EXPECT_EQ((*store)->page_html(1), std::nullopt);
    WebAdapter web = WebAdapter::open(std::move(*store));
    auto depths = [&](NodeId node) {
        std::vector<std::pair<std::string, std::uint64_t>> out;
        std::optional<std::vector<Candidate>> found = web.descendants_named(node, "page");
        EXPECT_TRUE(found);
        if (found)
            for (const auto& [id, depth] : *found) out.emplace_back(*web.name(id), depth);
        return out;
    };
    using Named = std::vector<std::pair<std::string, std::uint64_t>>;
    EXPECT_EQ(depths(0), (Named{{"intro", 5}, {"index", 4}, {"post", 4}, {"Index.HTML", 4}}));
    const NodeId site = web.encode_node(WebNode{WebNodeKind::Site, 1});
    EXPECT_EQ(depths(site), (Named{{"intro", 3}, {"index", 2}}));
    const NodeId pages = web.encode_node(WebNode{WebNodeKind::Container, 1, PageContainer::Pages});
    EXPECT_EQ(depths(pages), (Named{{"intro", 2}, {"index", 1}}));
    const NodeId guide = web.children(pages).front();
    EXPECT_EQ(depths(guide), (Named{{"intro", 1}}));
    EXPECT_FALSE(web.descendants_named(guide, "Page"));
    const NodeId intro = web.children(guide).front();
    EXPECT_FALSE(web.descendants_named(intro, "page"));
    EXPECT_EQ(web.locator(intro), "/sites/docs.example/pages/guide/intro.html");
    const NodeId section = web.children(intro).front();
    EXPECT_EQ(web.locator(section), "/sites/docs.example/pages/guide/intro.html!/section");
    EXPECT_EQ(web.parent(section), intro);
    EXPECT_EQ(web.node_at_locator("https://docs.example/docs/guide/intro.html#"), intro);
    EXPECT_EQ(web.node_at_locator("https://docs.example/docs/guide/intro.html#nowhere"), intro);
    std::optional<NodeId> more = web.node_at_locator("https://docs.example/docs/guide/intro.html#more");
    ASSERT_TRUE(more);
    EXPECT_NE(*more, intro);
    EXPECT_EQ(web.locator(*more), "/sites/docs.example/pages/guide/intro.html!/section/section");
    EXPECT_EQ(web.node_at_locator("https://docs.example/docs/none.html"), std::nullopt);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace tolvo
