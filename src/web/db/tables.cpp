#include "web/db/tables.h"

#include <nlohmann/json.hpp>

#include "web/addresses.h"

namespace tolvo {

namespace {

const std::int64_t* int_cell(const StoreCell& cell) { return std::get_if<std::int64_t>(&cell); }
const std::string* text_cell(const StoreCell& cell) { return std::get_if<std::string>(&cell); }
bool is_null(const StoreCell& cell) { return std::holds_alternative<std::monostate>(cell); }

// A nullable cell read as its kind: none for NULL; false when the kind is wrong.
template <class T>
bool optional_cell(const StoreCell& cell, std::optional<T>& out) {
    if (is_null(cell)) return true;
    const T* value = std::get_if<T>(&cell);
    if (value == nullptr) return false;
    out = *value;
    return true;
}

bool instant_cells(const StoreCell& secs, const StoreCell& offset, std::optional<Value>& out) {
    std::optional<std::int64_t> s, off;
    if (!optional_cell(secs, s) || !optional_cell(offset, off)) return false;
    if (!s) return true;
    Instant instant;
    instant.secs = *s;
    if (off) instant.offset = static_cast<std::int16_t>(static_cast<std::uint16_t>(*off & 0xFFFF));
    out = Value::make_instant(instant);
    return true;
}

}  // namespace

RelationQuery relation_query(PageRelation relation, bool reverse) {
    switch (relation) {
    case PageRelation::Links: return {reverse ? StoreStatements::linked_from : StoreStatements::links};
    case PageRelation::Categories: return {reverse ? StoreStatements::members : StoreStatements::categories};
    case PageRelation::Tags: return {reverse ? StoreStatements::members : StoreStatements::tags};
    case PageRelation::Redirects: return {reverse ? StoreStatements::redirected_from : StoreStatements::redirect};
    }
    return {};
}

std::optional<std::pair<SiteRecord, std::string>> site_from_cells(const std::vector<StoreCell>& cells) {
    if (cells.size() != 8) return std::nullopt;
    const std::int64_t* id = int_cell(cells[0]);
    const std::string* host = text_cell(cells[1]);
    const std::string* base = text_cell(cells[2]);
    const std::string* hierarchy = text_cell(cells[4]);
    const std::string* lowering = text_cell(cells[5]);
    const std::int64_t* pages = int_cell(cells[6]);
    const std::int64_t* links = int_cell(cells[7]);
    SiteRecord site;
    if (!id || !host || !base || !hierarchy || !lowering || !pages || !links || !optional_cell(cells[3], site.snapshot))
        return std::nullopt;
    site.id = static_cast<std::uint32_t>(*id);
    site.host = *host;
    site.base_url = *base;
    site.categories_hierarchy = *hierarchy == "categories";
    site.page_count = *pages;
    site.link_count = *links;
    return std::pair{std::move(site), *lowering};
}

std::optional<PageRecord> page_from_cells(const std::vector<StoreCell>& c) {
    if (c.size() != 25) return std::nullopt;
    for (int required : {0, 1, 9, 10, 20, 21, 22, 24})
        if (!int_cell(c[required])) return std::nullopt;
    for (int required : {2, 4, 5, 6, 12, 13})
        if (!text_cell(c[required])) return std::nullopt;
    PageRecord p;
    if (const double* rank = std::get_if<double>(&c[23])) p.pagerank = *rank;
    else if (const std::int64_t* whole = int_cell(c[23])) p.pagerank = static_cast<double>(*whole);
    else return std::nullopt;
    if (!optional_cell(c[3], p.parent_id) || !optional_cell(c[7], p.title) || !optional_cell(c[8], p.url) ||
        !optional_cell(c[11], p.category) || !optional_cell(c[14], p.description) ||
        !optional_cell(c[19], p.redirect_to) || !instant_cells(c[15], c[16], p.modified) ||
        !instant_cells(c[17], c[18], p.published))
        return std::nullopt;
    p.id = *int_cell(c[0]);
    p.site_id = static_cast<std::uint32_t>(*int_cell(c[1]));
    p.container = container_from_store_word(*text_cell(c[2]));
    p.kind = page_kind_from_store_word(*text_cell(c[4]));
    p.name = *text_cell(c[5]);
    p.path = *text_cell(c[6]);
    p.depth = static_cast<std::uint32_t>(*int_cell(c[9]));
    p.tree_rank = *int_cell(c[10]);
    p.categories = json_string_list(*text_cell(c[12]));
    p.tags = json_string_list(*text_cell(c[13]));
    p.in_degree = static_cast<std::uint32_t>(*int_cell(c[20]));
    p.out_degree = static_cast<std::uint32_t>(*int_cell(c[21]));
    p.mutual_degree = static_cast<std::uint32_t>(*int_cell(c[22]));
    p.redlinks = static_cast<std::uint32_t>(*int_cell(c[24]));
    return p;
}

std::vector<std::string> json_string_list(std::string_view text) {
    const nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return {};
    std::vector<std::string> out;
    for (const nlohmann::json& item : parsed) {
        if (!item.is_string()) return {};
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::optional<std::string> store_fallback_path(const SiteRecord& site, std::string_view address) {
    std::optional<Url> base = parse_url(site.base_url);
    std::optional<Url> target = parse_url(address);
    if (!base || !target) return std::nullopt;
    return relative_page_path(*target, *base);
}

}  // namespace tolvo
