// The links of a saved website's nodes: a page's links to other pages, its
// categories, tags and redirect, their inverses as backlinks, and references
// in a page's text that resolve to other pages of the snapshot.

#include "core/adapter/reference_parts.h"
#include "web/adapter.h"

namespace tolvo {

namespace {

void append(std::vector<Link>& out, std::string_view label, const std::vector<NodeId>& nodes) {
    for (NodeId node : nodes) out.push_back(Link{std::string(label), node});
}

// A cached answer, or the answer made now and cached; the cache is emptied whole at its bound.
template <class Make>
std::vector<Link> cached_links(std::unordered_map<std::int64_t, std::vector<Link>>& cache, std::int64_t page, Make make) {
    if (auto hit = cache.find(page); hit != cache.end()) return hit->second;
    std::optional<std::vector<Link>> made = make();
    if (!made) return {};
    if (cache.size() >= kWebLinkCacheBound) cache.clear();
    cache.emplace(page, *made);
    return std::move(*made);
}

}  // namespace

std::vector<Link> WebAdapter::page_links(const PageRecord& record) const {
    std::vector<Link> out;
    if (record.kind == PageKind::Dir || record.kind == PageKind::Tag) return out;
    auto nodes = [this](const std::vector<std::int64_t>& ids) {
        std::vector<NodeId> made;
        for (std::int64_t id : ids) made.push_back(page_node(id));
        return made;
    };
    const std::vector<std::int64_t> linked = store_->related(record.id, PageRelation::Links, false);
    prefetch_records(linked);
    append(out, "link", nodes(linked));
    append(out, "category", nodes(store_->related(record.id, PageRelation::Categories, false)));
    if (record.kind == PageKind::Category) return out;
    append(out, "tag", nodes(store_->related(record.id, PageRelation::Tags, false)));
    if (record.redirect_to) out.push_back(Link{"redirect", page_node(*record.redirect_to)});
    return out;
}

std::vector<Link> WebAdapter::page_backlinks(const PageRecord& record) const {
    std::vector<Link> out;
    if (record.kind == PageKind::Dir) return out;
    if (record.kind != PageKind::Tag) {
        const std::vector<std::int64_t> linking = store_->related(record.id, PageRelation::Links, true);
        prefetch_records(linking);
        for (std::int64_t id : linking) out.push_back(Link{"link", page_node(id)});
    }
    if (record.kind == PageKind::Category || record.kind == PageKind::Tag) {
        const PageRelation relation = record.kind == PageKind::Tag ? PageRelation::Tags : PageRelation::Categories;
        for (std::int64_t id : store_->related(record.id, relation, true)) {
            std::shared_ptr<const PageRecord> member = page_record(id);
            out.push_back(Link{std::string(page_kind_word(member ? member->kind : PageKind::Page)), page_node(id)});
        }
        return out;
    }
    for (std::int64_t id : store_->related(record.id, PageRelation::Redirects, true))
        out.push_back(Link{"redirect", page_node(id)});
    return out;
}

std::vector<Link> WebAdapter::text_links(const WebNode& node, bool back) const {
    std::vector<Link> out;
    auto text = text_of(node);
    if (!text) return out;
    for (Link& link : back ? text->first->model->backlinks(text->second) : text->first->model->links(text->second))
        if (std::optional<NodeId> target = text_node(node.page, *text->first, link.node))
            out.push_back(Link{std::move(link.label), *target});
    return out;
}

std::vector<Link> WebAdapter::links(NodeId id) const {
    std::optional<WebNode> node = decode_node(id);
    if (!node || node->kind != WebNodeKind::Page) return {};
    if (node->item > 0) return text_links(*node, false);
    return cached_links(links_, node->page, [&]() -> std::optional<std::vector<Link>> {
        std::shared_ptr<const PageRecord> record = page_record(node->page);
        if (!record) return std::nullopt;
        return page_links(*record);
    });
}

std::vector<Link> WebAdapter::backlinks(NodeId id) const {
    std::optional<WebNode> node = decode_node(id);
    if (!node || node->kind != WebNodeKind::Page) return {};
    if (node->item > 0) return text_links(*node, true);
    return cached_links(backlinks_, node->page, [&]() -> std::optional<std::vector<Link>> {
        std::shared_ptr<const PageRecord> record = page_record(node->page);
        if (!record) return std::nullopt;
        return page_backlinks(*record);
    });
}

std::optional<NodeId> WebAdapter::resolve(NodeId id, std::string_view property,
                                          std::optional<std::string_view> label) const {
    std::optional<WebNode> node = decode_node(id);
    if (!node || node->kind != WebNodeKind::Page) return std::nullopt;
    if (node->item > 0) {
        auto text = text_of(*node);
        if (!text) return std::nullopt;
        if (std::optional<NodeId> inside = text->first->model->resolve(text->second, property, label))
            return text_node(node->page, *text->first, *inside);
        std::optional<ExternalReference> outside = text->first->model->resolve_all(text->second, property, label);
        if (!outside) return std::nullopt;
        return node_at_locator(join_fragment(ReferenceParts{outside->first, outside->second}));
    }
    std::shared_ptr<const PageRecord> record = page_record(node->page);
    if (!record) return std::nullopt;
    if (property == "redirect") {
        if (!record->redirect_to) return std::nullopt;
        return page_node(*record->redirect_to);
    }
    if (property == "category") {
        std::vector<std::int64_t> categories = store_->related(record->id, PageRelation::Categories, false);
        if (categories.empty()) return std::nullopt;
        return page_node(categories.front());
    }
    return std::nullopt;
}

std::optional<ExternalReference> WebAdapter::resolve_all(NodeId id, std::string_view property,
                                                         std::optional<std::string_view> label) const {
    std::optional<WebNode> node = decode_node(id);
    if (!node || node->kind != WebNodeKind::Page) return std::nullopt;
    auto text = text_of(*node);
    if (!text) return std::nullopt;
    std::optional<ExternalReference> outside = text->first->model->resolve_all(text->second, property, label);
    if (!outside) return std::nullopt;
    // A reference to a page of the snapshot is no outside reference: resolve reaches it.
    if (store_->page_by_url(join_fragment(ReferenceParts{outside->first, outside->second}))) return std::nullopt;
    return outside;
}

std::optional<std::string> WebAdapter::reference_property(NodeId id) const {
    std::optional<WebNode> node = decode_node(id);
    if (!node || node->kind != WebNodeKind::Page || node->item == 0) return std::nullopt;
    auto text = text_of(*node);
    if (!text) return std::nullopt;
    return text->first->model->reference_property(text->second);
}

bool WebAdapter::is_plain_property(NodeId, std::string_view) const { return false; }

}  // namespace tolvo
