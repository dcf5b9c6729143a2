// A descendants step that names a page kind, answered from the store's tree
// ranks and depths: one request per container instead of a walk.

#include "web/adapter.h"

namespace tolvo {

namespace {

struct DescendantScope {
    std::uint32_t site = 0;
    PageContainer container = PageContainer::Pages;
    std::optional<std::int64_t> parent;
    std::uint64_t offset = 0;  // the levels between the asked node and the container
};

constexpr PageContainer kContainers[] = {PageContainer::Pages, PageContainer::Categories, PageContainer::Tags};

}  // namespace

std::optional<std::vector<Candidate>> WebAdapter::descendants_named(NodeId id, std::string_view wanted) const {
    std::optional<PageKind> kind = kind_from_word(wanted);
    std::optional<WebNode> node = decode_node(id);
    if (!kind || !node) return std::nullopt;
    std::vector<DescendantScope> scopes;
    auto whole_site = [&](std::uint32_t site, std::uint64_t offset) {
        for (PageContainer c : kContainers) scopes.push_back(DescendantScope{site, c, std::nullopt, offset});
    };
    switch (node->kind) {
    case WebNodeKind::Root:
    case WebNodeKind::Sites:
        for (const SiteRecord& s : store_->sites()) whole_site(s.id, node->kind == WebNodeKind::Root ? 3 : 2);
        break;
    case WebNodeKind::Site: whole_site(node->site, 1); break;
    case WebNodeKind::Container: scopes.push_back(DescendantScope{node->site, node->container, std::nullopt, 0}); break;
    case WebNodeKind::Page: {
        if (node->item > 0) return std::nullopt;
        std::shared_ptr<const PageRecord> p = page_record(node->page);
        if (!p || (p->kind != PageKind::Dir && p->kind != PageKind::Category)) return std::nullopt;
        scopes.push_back(DescendantScope{p->site_id, p->container, p->id, 0});
        break;
    }
    }
    std::vector<Candidate> out;
    for (const DescendantScope& scope : scopes) {
        std::vector<std::pair<std::int64_t, std::uint32_t>> found =
            store_->descendants_of_kind(scope.site, scope.container, scope.parent, *kind);
        std::vector<std::int64_t> ids;
        ids.reserve(found.size());
        for (const auto& [page, depth] : found) ids.push_back(page);
        prefetch_records(ids, 1);
        // Only pages the tree shows: readable, and one level below their parent.
        std::vector<std::int64_t> parents;
        for (std::int64_t page : ids)
            if (std::shared_ptr<const PageRecord> p = page_record(page); p && p->parent_id) parents.push_back(*p->parent_id);
        prefetch_records(parents);
        for (const auto& [page, depth] : found) {
            std::shared_ptr<const PageRecord> p = page_record(page);
            if (!p) continue;
            std::shared_ptr<const PageRecord> up = p->parent_id ? page_record(*p->parent_id) : nullptr;
            if (p->parent_id ? !up || up->depth + 1 != p->depth : p->depth != 1) continue;
            out.emplace_back(page_node(page), scope.offset + depth);
        }
    }
    return out;
}

}  // namespace tolvo
