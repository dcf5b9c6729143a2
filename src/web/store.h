// A saved website as its page store hands it over: sites, pages with their
// records, and the relations between pages. The web adapter is written once
// over this contract; each store (SQLite, PostgreSQL) implements it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value/value.h"

namespace tolvo {

enum class PageContainer : std::uint8_t { Pages = 0, Categories = 1, Tags = 2 };
enum class PageKind : std::uint8_t { Dir = 0, Page = 1, Category = 2, Tag = 3, Redirect = 4 };
enum class PageRelation : std::uint8_t { Links = 0, Categories = 1, Tags = 2, Redirects = 3 };

struct SiteRecord {
    std::uint32_t id = 0;
    std::string host;
    std::string base_url;
    std::optional<std::string> snapshot;
    bool categories_hierarchy = false;
    std::int64_t page_count = 0;
    std::int64_t link_count = 0;
};

struct PageRecord {
    std::int64_t id = 0;
    std::uint32_t site_id = 0;
    PageContainer container = PageContainer::Pages;
    std::optional<std::int64_t> parent_id;
    PageKind kind = PageKind::Page;
    std::string name;
    std::string path;
    std::optional<std::string> title;
    std::optional<std::string> url;
    std::uint32_t depth = 0;
    std::int64_t tree_rank = 0;
    std::optional<std::string> category;
    std::vector<std::string> categories;
    std::vector<std::string> tags;
    std::optional<std::string> description;
    std::optional<Value> modified;   // an Instant
    std::optional<Value> published;  // an Instant
    std::optional<std::int64_t> redirect_to;
    std::uint32_t in_degree = 0;
    std::uint32_t out_degree = 0;
    std::uint32_t mutual_degree = 0;
    double pagerank = 0;
    std::uint32_t redlinks = 0;
};

// The words the store tables hold; a container word other than "categories"
// and "tags" reads as the pages container, a kind word other than the five as
// a page (both exact, case-sensitive).
std::string_view container_word(PageContainer container);
std::string_view page_kind_word(PageKind kind);
PageContainer container_from_store_word(std::string_view word);
PageKind page_kind_from_store_word(std::string_view word);
// The kind a query names: exactly one of the five words, else none.
std::optional<PageKind> kind_from_word(std::string_view word);

// The store contract. Every operation is a read that never fails: what a
// store cannot answer is none or an empty list. Lists of pages in tree order
// come sorted by tree rank.
class PageStore {
public:
    virtual ~PageStore() = default;
    virtual const std::vector<SiteRecord>& sites() const = 0;
    virtual const std::string& lowering() const = 0;
    virtual std::vector<std::int64_t> children(std::uint32_t site, PageContainer container,
                                               std::optional<std::int64_t> parent) const = 0;
    virtual std::vector<std::int64_t> children_named(std::uint32_t site, PageContainer container,
                                                     std::optional<std::int64_t> parent,
                                                     std::string_view name) const = 0;
    // (page id, depth below the scope) of the pages of a kind in the scope's subtree.
    virtual std::vector<std::pair<std::int64_t, std::uint32_t>> descendants_of_kind(
        std::uint32_t site, PageContainer container, std::optional<std::int64_t> scope, PageKind kind) const = 0;
    virtual std::optional<PageRecord> page_record(std::int64_t id) const = 0;
    // The records of those ids that exist, in any order.
    virtual std::vector<PageRecord> page_records(const std::vector<std::int64_t>& ids) const;
    virtual std::optional<std::string> page_html(std::int64_t id) const = 0;
    virtual std::vector<std::int64_t> related(std::int64_t id, PageRelation relation, bool reverse) const = 0;
    virtual std::optional<std::int64_t> page_by_url(std::string_view address) const = 0;
};

}  // namespace tolvo
