// Link figures of a saved website, and the in-memory page store built from
// saved pages: its orders, indexes and answers.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <numeric>

#include "web/db/analyze.h"
#include "web/memory/memory_store.h"

namespace tolvo {
namespace {

using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

TEST(AnalyzeLinks, EmptyInputGivesNothing) {
    EXPECT_TRUE(analyze_links({}, {{1, 2}}, {{1, 3}}).empty());
}

TEST(AnalyzeLinks, SinglePageKeepsRankOne) {
    const std::vector<PageStats> out = analyze_links({7}, {}, {});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].page_id, 7);
    EXPECT_EQ(out[0].pagerank, 1.0);
    EXPECT_EQ(out[0].in_degree + out[0].out_degree + out[0].mutual_degree + out[0].redlinks, 0u);
}

TEST(AnalyzeLinks, OneLinkAfterTwentyIterations) {
    const std::vector<PageStats> out = analyze_links({10, 20}, {{10, 20}}, {});
    ASSERT_EQ(out.size(), 2u);
    // Twenty iterations exactly: the limit 20/57 lies below, and 19 or 21
    // iterations differ in the ninth digit.
    EXPECT_EQ(out[0].pagerank, 0x1.674c5a31c93d6p-2);
    EXPECT_EQ(out[1].pagerank, 0x1.4c59d2e71b614p-1);
    EXPECT_GT(out[0].pagerank, 20.0 / 57.0);
    EXPECT_EQ(out[0].out_degree, 1u);
    EXPECT_EQ(out[0].in_degree, 0u);
    EXPECT_EQ(out[1].in_degree, 1u);
    EXPECT_EQ(out[1].out_degree, 0u);
    EXPECT_EQ(out[0].mutual_degree + out[1].mutual_degree, 0u);
}

TEST(AnalyzeLinks, MutualPairAndIgnoredLinks) {
    // Self-links, repeats and links naming pages outside the list change nothing.
    const Pairs noisy = {{1, 2}, {2, 1}, {1, 1}, {1, 2}, {1, 2}, {2, 99}, {99, 1}, {2, 2}};
    const std::vector<PageStats> out = analyze_links({1, 2}, noisy, {});
    const std::vector<PageStats> plain = analyze_links({1, 2}, {{1, 2}, {2, 1}}, {});
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(out[i].pagerank, 0.5);
        EXPECT_EQ(out[i].pagerank, plain[i].pagerank);
        EXPECT_EQ(out[i].in_degree, 1u);
        EXPECT_EQ(out[i].out_degree, 1u);
        EXPECT_EQ(out[i].mutual_degree, 1u);
    }
}

TEST(AnalyzeLinks, RanksSumToOneWithDanglingPages) {
    std::vector<std::int64_t> ids(50);
    std::iota(ids.begin(), ids.end(), 1);
    Pairs pairs;
    for (std::int64_t i = 1; i <= 20; ++i)
        for (std::int64_t j = 1; j <= i % 7; ++j) pairs.emplace_back(i, (i * 13 + j * 7) % 50 + 1);
    const std::vector<PageStats> out = analyze_links(ids, pairs, {});
    double sum = 0;
    for (const PageStats& s : out) sum += s.pagerank;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    const std::vector<PageStats> again = analyze_links(ids, pairs, {});
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(std::bit_cast<std::uint64_t>(out[i].pagerank),
                                                           std::bit_cast<std::uint64_t>(again[i].pagerank));
}

TEST(AnalyzeLinks, RedLinksAndRepeatedIds) {
    // 5 appears twice: only its later place takes links; 8 is not analysed.
    const std::vector<PageStats> out = analyze_links({5, 6, 5}, {{6, 5}, {5, 6}}, {{6, 4}, {8, 2}});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].page_id, 5);
    EXPECT_EQ(out[0].in_degree + out[0].out_degree, 0u);
    EXPECT_EQ(out[2].in_degree, 1u);
    EXPECT_EQ(out[2].mutual_degree, 1u);
    EXPECT_EQ(out[1].redlinks, 4u);
    EXPECT_EQ(out[0].redlinks, 0u);
}

std::string page(std::string_view head, std::string_view body = "") {
    return "<html><head>" + std::string(head) + "</head><body>" + std::string(body) + "</body></html>";
}

std::unique_ptr<MemoryStore> build(std::vector<SavedFile> files, std::string base = "https://ex.org/docs/") {
    return MemoryStore::build(std::move(files), BuildOptions{std::move(base), std::nullopt});
}

PageRecord find(const MemoryStore& store, std::string_view path, PageContainer c = PageContainer::Pages) {
    for (std::int64_t id = 1; const std::optional<PageRecord> r = store.page_record(id); ++id)
        if (r->path == path && r->container == c) return *r;
    ADD_FAILURE() << "no record " << path;
    return {};
}

std::vector<std::string> paths_of(const MemoryStore& store, const std::vector<std::int64_t>& ids) {
    std::vector<std::string> out;
    for (const std::int64_t id : ids) out.push_back(store.page_record(id)->path);
    return out;
}

TEST(MemoryBuild, EntryOrderTreeRanksAndDepths) {
    const auto store = build({{"b.html", page("")}, {"a/b.html", page("")}, {"a.html", page("")}});
    struct Row { std::string_view path; std::int64_t id, rank; std::uint32_t depth; };
    for (const Row& row : {Row{"a", 1, 1, 1}, Row{"a.html", 2, 3, 1}, Row{"a/b.html", 3, 2, 2}, Row{"b.html", 4, 4, 1}}) {
        const PageRecord r = find(*store, row.path);
        EXPECT_EQ(r.id, row.id) << row.path;
        EXPECT_EQ(r.tree_rank, row.rank) << row.path;
        EXPECT_EQ(r.depth, row.depth) << row.path;
    }
    EXPECT_EQ(find(*store, "a").kind, PageKind::Dir);
    EXPECT_EQ(find(*store, "a/b.html").parent_id, std::optional<std::int64_t>(1));
    EXPECT_EQ(paths_of(*store, store->children(1, PageContainer::Pages, std::nullopt)),
              (std::vector<std::string>{"a", "a.html", "b.html"}));
    EXPECT_FALSE(store->page_record(0));
    EXPECT_FALSE(store->page_record(5));
    EXPECT_EQ(store->sites().at(0).page_count, 3);
}

TEST(MemoryBuild, SiblingsAndTermsInByteOrder) {
    const auto section = [](std::string_view name) {
        return page("<meta property=\"article:section\" content=\"" + std::string(name) + "\">");
    };
    const auto store = build({{"page2.html", section("beta")}, {"page10.html", section("alpha")},
                              {"a.html", section("Alpha")}, {"B.html", section("beta")}});
    EXPECT_EQ(paths_of(*store, store->children(1, PageContainer::Pages, std::nullopt)),
              (std::vector<std::string>{"B.html", "a.html", "page10.html", "page2.html"}));
    const std::vector<std::int64_t> cats = store->children(1, PageContainer::Categories, std::nullopt);
    ASSERT_EQ(cats.size(), 3u);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < cats.size(); ++i) {
        const PageRecord r = *store->page_record(cats[i]);
        names.push_back(r.name);
        EXPECT_EQ(r.tree_rank, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(r.id, static_cast<std::int64_t>(5 + i));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "beta"}));
    // Members by tree rank; reverse categories and reverse tags give the same list.
    EXPECT_EQ(paths_of(*store, store->related(cats[2], PageRelation::Categories, true)),
              (std::vector<std::string>{"B.html", "page2.html"}));
    EXPECT_EQ(store->related(cats[2], PageRelation::Tags, true), store->related(cats[2], PageRelation::Categories, true));
    EXPECT_TRUE(store->children(1, PageContainer::Categories, 1).empty());
    EXPECT_TRUE(store->children_named(1, PageContainer::Pages, std::nullopt, "b.html").empty());
    EXPECT_EQ(store->children_named(1, PageContainer::Pages, std::nullopt, "B.html").size(), 1u);
}

TEST(MemoryBuild, BaseInferredFromADeclaredAddress) {
    const auto canonical = [](std::string_view href) { return page("<link rel=canonical href=\"" + std::string(href) + "\">"); };
    struct Case { std::string path, href, base; };
    const std::vector<Case> cases = {
        {"guide/intro.html", "https://EX.org/site/guide/intro.html?q=1#f", "https://ex.org/site/"},
        {"a/index.html", "https://ex.org/a/", "https://ex.org/"},
        {"news.html", "//ex.org/news", "https://ex.org/"},
        // A cut inside a segment does not make a base.
        {"intro.html", "https://ex.org/site/guide-intro.html", "https://localhost/"},
        {"x.html", "x.html", "https://localhost/"},
    };
    for (const Case& c : cases) {
        const auto store = build({{c.path, canonical(c.href)}}, "");
        EXPECT_EQ(store->sites().at(0).base_url, c.base) << c.href;
    }
    const auto empty = build({}, "");
    EXPECT_EQ(empty->sites().at(0).host, "localhost");
    EXPECT_EQ(empty->sites().at(0).page_count, 0);
    EXPECT_EQ(build({}, "site///")->sites().at(0).host, "site");
    EXPECT_EQ(build({}, "https://EX.org/")->sites().at(0).host, "ex.org");
}

TEST(MemoryBuild, PageAddresses) {
    const auto store = build({
        {"rel.html", page("<link rel=canonical href=\"guide/rel\">")},
        {"ver.html", page("<link rel=canonical href=\"x\"><link rel=\"dc:isVersionOf\" href=\"https://v.org/p\">")},
        {"a b.html", page("")},
        {"./dup.html", page("<title>first</title>")},
        {"dup.html", page("<title>second</title>")},
        {"README", "  <p>hello"},
        {"notes.txt", "<p>no"},
        {"LOGO.HTM", page("")},
    });
    // A relative canonical address is read against the site's base.
    EXPECT_EQ(find(*store, "rel.html").url, std::optional<std::string>("https://ex.org/docs/guide/rel"));
    EXPECT_EQ(find(*store, "ver.html").url, std::optional<std::string>("https://ex.org/docs/x"));
    EXPECT_EQ(find(*store, "a b.html").url, std::optional<std::string>("https://ex.org/docs/a%20b.html"));
    EXPECT_EQ(find(*store, "dup.html").title, std::optional<std::string>("second"));
    EXPECT_EQ(find(*store, "README").kind, PageKind::Page);
    EXPECT_EQ(find(*store, "LOGO.HTM").kind, PageKind::Page);
    EXPECT_EQ(store->sites().at(0).page_count, 6);
    const auto file_base = build({{"a.html", page("")}}, "https://ex.org/docs");
    EXPECT_EQ(find(*file_base, "a.html").url, std::optional<std::string>("https://ex.org/a.html"));
    EXPECT_FALSE(find(*build({{"a.html", page("")}}, "site"), "a.html").url);
}

TEST(MemoryBuild, LinksOfASavedPage) {
    const std::string body =
        "<a href=\" intro \">1</a><a href=\"/docs/\">2</a><a href=\"a/\">3</a><a href=\"report.pdf\">4</a>"
        "<a href=\"#top\">5</a><a class=\"x new\" href=\"intro.html#s\">6</a><a href=\"https://o.org/\">7</a>"
        "<nav><a href=\"b.html\">n</a></nav><footer><div><a href=\"b.html\">f</a></div></footer><a href=\"\">e</a>";
    const auto store = build({{"index.html", page("", body)}, {"intro.html", page("")}, {"a/x.html", page("")},
                              {"b.html", page("<base href=\"https://ex.org/docs/a/\">", "<a href=\"x.html\">x</a>")}});
    const PageRecord index = find(*store, "index.html");
    const PageRecord intro = find(*store, "intro.html");
    const PageRecord dir = find(*store, "a");
    const std::vector<LinkRecord>& links = *store->outgoing_links(index.id);
    // intro, report.pdf (red), the page itself through /docs/ and #top dropped, a/ (a directory), o.org.
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[0].target, std::optional<std::int64_t>(intro.id));
    EXPECT_FALSE(links[0].red);
    EXPECT_EQ(links[1].target, std::optional<std::int64_t>(dir.id));
    EXPECT_FALSE(links[2].target);
    EXPECT_TRUE(links[2].red);
    EXPECT_FALSE(links[3].target);
    EXPECT_FALSE(links[3].red);
    EXPECT_EQ(index.redlinks, 1u);
    EXPECT_EQ(index.out_degree, 1u);  // a directory counts in no degree
    EXPECT_EQ(store->related(dir.id, PageRelation::Links, true), std::vector<std::int64_t>{index.id});
    EXPECT_EQ(find(*store, "a").in_degree, 0u);
    EXPECT_EQ(paths_of(*store, store->related(find(*store, "b.html").id, PageRelation::Links, false)),
              std::vector<std::string>{"a/x.html"});
    EXPECT_EQ(store->sites().at(0).link_count, 3);
}

TEST(MemoryBuild, ReverseLinksListEachPageOnce) {
    const auto store = build({{"a.html", page("", "<a href=b.html>1</a><a href=b.html>2</a>")},
                              {"c.html", page("", "<a href=b.html>3</a>")}, {"b.html", page("")}});
    EXPECT_EQ(paths_of(*store, store->related(find(*store, "b.html").id, PageRelation::Links, true)),
              (std::vector<std::string>{"a.html", "c.html"}));
    EXPECT_EQ(store->related(1, PageRelation::Links, false).size(), 1u);
    EXPECT_TRUE(store->related(1, PageRelation::Redirects, false).empty());
}

TEST(MemoryStore, PageByUrl) {
    const auto store = build({{"p.html", page("<link rel=canonical href=\"https://ex.org/docs/same#in\">")},
                              {"q.html", page("<link rel=canonical href=\"https://ex.org/docs/same#\">")},
                              {"r.html", page("<link rel=canonical href=\"loose\">")},
                              {"guide/index.html", page("<link rel=canonical href=\"https://ex.org/x\">")}});
    const std::int64_t q = find(*store, "q.html").id;
    EXPECT_EQ(store->page_by_url("https://ex.org/docs/same"), q);
    EXPECT_EQ(store->page_by_url("https://ex.org/docs/same#other"), q);
    EXPECT_EQ(store->page_by_url("https://ex.org/docs/loose"), find(*store, "r.html").id);
    EXPECT_EQ(store->page_by_url("https://ex.org/docs/guide"), find(*store, "guide/index.html").id);
    EXPECT_EQ(store->page_by_url("https://ex.org/docs/p.html"), find(*store, "p.html").id);
    EXPECT_FALSE(store->page_by_url("https://other.org/docs/p.html"));
    EXPECT_FALSE(store->page_by_url("https://ex.org/elsewhere/p.html"));
    EXPECT_FALSE(store->page_by_url("p.html"));
}

TEST(MemoryStore, DescendantsOfKindByScope) {
    const auto store = build({{"a/b/c.html", page("")}, {"a/d.html", page("")}, {"e.html", page("")}});
    const auto paths = [&](const std::vector<std::pair<std::int64_t, std::uint32_t>>& found) {
        std::vector<std::string> out;
        for (const auto& [id, depth] : found) out.push_back(store->page_record(id)->path + ":" + std::to_string(depth));
        return out;
    };
    const std::vector<std::string> all = {"a/b/c.html:3", "a/d.html:2", "e.html:1"};
    EXPECT_EQ(paths(store->descendants_of_kind(1, PageContainer::Pages, std::nullopt, PageKind::Page)), all);
    EXPECT_EQ(paths(store->descendants_of_kind(1, PageContainer::Pages, 0, PageKind::Page)), all);
    EXPECT_EQ(paths(store->descendants_of_kind(1, PageContainer::Pages, 99, PageKind::Page)), all);
    const std::int64_t a = find(*store, "a").id;
    EXPECT_EQ(paths(store->descendants_of_kind(1, PageContainer::Pages, a, PageKind::Page)),
              (std::vector<std::string>{"a/b/c.html:2", "a/d.html:1"}));
    EXPECT_EQ(paths(store->descendants_of_kind(1, PageContainer::Pages, a, PageKind::Dir)),
              std::vector<std::string>{"a/b:1"});
    EXPECT_TRUE(store->descendants_of_kind(1, PageContainer::Pages, find(*store, "e.html").id, PageKind::Page).empty());
    const std::vector<PageRecord> some = store->page_records({5, 99, 3});
    ASSERT_EQ(some.size(), 2u);
    EXPECT_EQ(some[0].id, 5);
    EXPECT_EQ(some[1].id, 3);
}

}  // namespace
}  // namespace tolvo
