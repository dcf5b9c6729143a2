#include "web/memory/memory_store.h"

#include <algorithm>

#include "core/url/url.h"
#include "web/addresses.h"

namespace tolvo {

namespace {

std::string_view before_fragment(std::string_view address) { return address.substr(0, address.find('#')); }

}  // namespace

const PageRecord* MemoryStore::record(std::int64_t id) const {
    if (id < 1 || static_cast<std::uint64_t>(id) > pages_.size()) return nullptr;
    return &pages_[static_cast<std::size_t>(id - 1)];
}

const std::vector<std::int64_t>* MemoryStore::find_list(const IdLists& lists, std::int64_t key) {
    const auto found = lists.find(key);
    return found == lists.end() ? nullptr : &found->second;
}

std::vector<std::int64_t> MemoryStore::children(std::uint32_t, PageContainer container,
                                                std::optional<std::int64_t> parent) const {
    const std::vector<std::int64_t>* list =
        find_list(children_index_[static_cast<std::size_t>(container)], parent.value_or(0));
    return list == nullptr ? std::vector<std::int64_t>() : *list;
}

std::vector<std::int64_t> MemoryStore::children_named(std::uint32_t site, PageContainer container,
                                                      std::optional<std::int64_t> parent, std::string_view name) const {
    std::vector<std::int64_t> out = children(site, container, parent);
    std::erase_if(out, [&](std::int64_t id) { return record(id)->name != name; });
    return out;
}

std::vector<std::pair<std::int64_t, std::uint32_t>> MemoryStore::descendants_of_kind(
    std::uint32_t, PageContainer container, std::optional<std::int64_t> scope, PageKind kind) const {
    const PageRecord* top = scope ? record(*scope) : nullptr;
    const std::int64_t bound = top == nullptr ? 0 : top->tree_rank;
    const std::uint32_t base_depth = top == nullptr ? 0 : top->depth;
    std::vector<const PageRecord*> below;
    for (const PageRecord& r : pages_)
        if (r.container == container && r.tree_rank > bound) below.push_back(&r);
    std::stable_sort(below.begin(), below.end(),
                     [](const PageRecord* a, const PageRecord* b) { return a->tree_rank < b->tree_rank; });
    std::vector<std::pair<std::int64_t, std::uint32_t>> out;
    for (const PageRecord* r : below) {
        if (r->depth <= base_depth) break;
        if (r->kind == kind) out.emplace_back(r->id, r->depth - base_depth);
    }
    return out;
}

std::optional<PageRecord> MemoryStore::page_record(std::int64_t id) const {
    const PageRecord* r = record(id);
    if (r == nullptr) return std::nullopt;
    return *r;
}

std::vector<PageRecord> MemoryStore::page_records(const std::vector<std::int64_t>& ids) const {
    std::vector<PageRecord> out;
    for (const std::int64_t id : ids)
        if (const PageRecord* r = record(id)) out.push_back(*r);
    return out;
}

std::optional<std::string> MemoryStore::page_html(std::int64_t id) const {
    const auto found = html_by_page_.find(id);
    if (found == html_by_page_.end()) return std::nullopt;
    return found->second;
}

const std::vector<LinkRecord>* MemoryStore::outgoing_links(std::int64_t id) const {
    const auto found = outgoing_links_.find(id);
    return found == outgoing_links_.end() ? nullptr : &found->second;
}

std::vector<std::int64_t> MemoryStore::related(std::int64_t id, PageRelation relation, bool reverse) const {
    const std::vector<std::int64_t>* list = nullptr;
    switch (relation) {
        case PageRelation::Links:
            if (!reverse) {
                std::vector<std::int64_t> out;
                if (const std::vector<LinkRecord>* links = outgoing_links(id))
                    for (const LinkRecord& link : *links)
                        if (link.target) out.push_back(*link.target);
                return out;
            }
            list = find_list(backlinks_index_, id);
            break;
        case PageRelation::Categories: list = find_list(reverse ? term_members_ : page_categories_, id); break;
        case PageRelation::Tags: list = find_list(reverse ? term_members_ : page_tags_, id); break;
        case PageRelation::Redirects: break;
    }
    return list == nullptr ? std::vector<std::int64_t>() : *list;
}

std::optional<std::int64_t> MemoryStore::page_by_url(std::string_view address) const {
    const std::string_view cut = before_fragment(address);
    if (const auto found = url_index_.find(std::string(cut)); found != url_index_.end()) return found->second;
    const std::optional<Url> base = parse_url(sites_.front().base_url);
    const std::optional<Url> url = parse_url(cut);
    if (!base || !url) return std::nullopt;
    const std::optional<std::string> relative = relative_page_path(*url, *base);
    if (!relative) return std::nullopt;
    const std::vector<std::string> candidates = page_path_candidates(*relative);
    for (const PageRecord& r : pages_) {
        if (r.container != PageContainer::Pages || r.kind != PageKind::Page) continue;
        if (std::find(candidates.begin(), candidates.end(), r.path) != candidates.end()) return r.id;
    }
    return std::nullopt;
}

}  // namespace tolvo
