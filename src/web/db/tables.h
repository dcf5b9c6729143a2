// The database form of a page store, shared by its SQLite and PostgreSQL
// readers: the statements (written with ?N placeholders), the cells a row
// delivers, and their conversion into site and page records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "web/store.h"

namespace tolvo {

// A value of the wrong storage class, or text that is not UTF-8.
struct UnreadableCell {};
using StoreCell = std::variant<std::monostate, std::int64_t, double, std::string, UnreadableCell>;

// The 25 columns of a page row, in the order the records are read from.
inline constexpr std::string_view kPageColumns =
    "id, site_id, container, parent_id, kind, name, path, title, url, depth, tree_rank, category, categories, tags, "
    "description, modified_secs, modified_off, published_secs, published_off, redirect_to, in_degree, out_degree, "
    "mutual_degree, pagerank, redlinks";
inline constexpr std::string_view kSitesStatement =
    "SELECT id, host, base_url, snapshot, hierarchy, lowering, page_count, link_count FROM sites ORDER BY id";

// The statements every SQL store runs, with their ?N placeholders.
struct StoreStatements {
    static constexpr const char* children = "SELECT id FROM pages WHERE site_id = ?1 AND container = ?2 AND parent_id = ?3 ORDER BY tree_rank";
    static constexpr const char* top_children = "SELECT id FROM pages WHERE site_id = ?1 AND container = ?2 AND parent_id IS NULL ORDER BY tree_rank";
    static constexpr const char* children_named = "SELECT id FROM pages WHERE site_id = ?1 AND container = ?2 AND parent_id = ?3 AND name = ?4 ORDER BY tree_rank";
    static constexpr const char* top_children_named = "SELECT id FROM pages WHERE site_id = ?1 AND container = ?2 AND parent_id IS NULL AND name = ?3 ORDER BY tree_rank";
    static constexpr const char* links = "SELECT to_id FROM links WHERE from_id = ?1 AND to_id IS NOT NULL ORDER BY pos";
    static constexpr const char* linked_from = "SELECT l.from_id FROM links l JOIN pages p ON p.id = l.from_id WHERE l.to_id = ?1 ORDER BY p.tree_rank";
    static constexpr const char* categories = "SELECT t.term_id FROM page_terms t JOIN pages r ON r.id = t.term_id WHERE t.page_id = ?1 AND r.kind = 'category' ORDER BY t.pos";
    static constexpr const char* tags = "SELECT t.term_id FROM page_terms t JOIN pages r ON r.id = t.term_id WHERE t.page_id = ?1 AND r.kind = 'tag' ORDER BY t.pos";
    static constexpr const char* members = "SELECT t.page_id FROM page_terms t JOIN pages p ON p.id = t.page_id WHERE t.term_id = ?1 ORDER BY p.tree_rank";
    static constexpr const char* redirect = "SELECT redirect_to FROM pages WHERE id = ?1 AND redirect_to IS NOT NULL";
    static constexpr const char* redirected_from = "SELECT id FROM pages WHERE redirect_to = ?1 ORDER BY tree_rank";
    static constexpr const char* by_url = "SELECT id FROM pages WHERE url = ?1 AND kind IN ('page', 'redirect', 'category') ORDER BY tree_rank LIMIT 1";
    static constexpr const char* by_path = "SELECT id FROM pages WHERE site_id = ?1 AND container = 'pages' AND kind = 'page' AND path = ?2";
    static constexpr const char* scope = "SELECT tree_rank, depth FROM pages WHERE id = ?1";
    static constexpr const char* scope_end = "SELECT min(tree_rank) FROM pages WHERE site_id = ?1 AND container = ?2 AND tree_rank > ?3 AND depth <= ?4";
    static constexpr const char* of_kind = "SELECT id, depth FROM pages WHERE site_id = ?1 AND container = ?2 AND kind = ?3 AND tree_rank > ?4 AND tree_rank < ?5 ORDER BY tree_rank";
    static constexpr const char* html = "SELECT html FROM page_html WHERE page_id = ?1";
};

// The statement and parameters of one relation; none for a relation with no statement.
struct RelationQuery {
    const char* sql = nullptr;
};
RelationQuery relation_query(PageRelation relation, bool reverse);

// A sites row: the record and the lowering text; none when a value cannot be read.
std::optional<std::pair<SiteRecord, std::string>> site_from_cells(const std::vector<StoreCell>& cells);

// A pages row of the 25 columns; none when a value cannot be read.
std::optional<PageRecord> page_from_cells(const std::vector<StoreCell>& cells);

// A JSON array of strings; anything else gives the empty list.
std::vector<std::string> json_string_list(std::string_view text);

// The first site's path for an address, tried when no page has it as its url.
std::optional<std::string> store_fallback_path(const SiteRecord& site, std::string_view address);

}  // namespace tolvo
