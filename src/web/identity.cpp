// Where a saved website's nodes come from, for the provenance of results, and
// the anchors of a page's text found by their ids.

#include "web/adapter.h"

namespace tolvo {

NodeIdentity WebAdapter::node_identity(NodeId id) const {
    NodeIdentity identity;
    std::optional<WebNode> node = decode_node(id);
    if (!node) return identity;
    if (node->kind == WebNodeKind::Site) {
        if (const SiteRecord* s = site(node->site)) identity.source = s->base_url;
        return identity;
    }
    if (node->kind != WebNodeKind::Page) return identity;
    std::shared_ptr<const PageRecord> p = page_record(node->page);
    if (!p || p->kind != PageKind::Page) return identity;
    identity.source = p->url;
    identity.path.emplace(1, '/');
    identity.node = p->path;
    if (p->modified && p->modified->kind() == ValueKind::Instant) {
        identity.instant = p->modified->as_instant();
        identity.instant_from = 0;
    }
    return identity;
}

std::optional<NodeId> WebAdapter::node_at_pointer(NodeId id, std::string_view pointer) const {
    std::optional<WebNode> node = decode_node(id);
    if (!node || node->kind != WebNodeKind::Page) return std::nullopt;
    PageText* text = page_text(node->page);
    if (text == nullptr) return std::nullopt;
    std::optional<NodeId> anchor = text->model->node_at_pointer(TextModel::root_id, pointer);
    if (!anchor) return std::nullopt;
    return text_node(node->page, *text, *anchor);
}

}  // namespace tolvo
