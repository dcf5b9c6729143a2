#include "exec/run/shared_lists.h"

#include <utility>

namespace tolvo {

SharedNodeIds cached_children(const Adapter& adapter, NodeId node) {
    if (SharedNodeIds cached = cached_children_get(&adapter, node)) return cached;
    auto list = std::make_shared<const NodeIdList>(adapter.children(node));
    cached_children_insert(&adapter, node, list);
    return list;
}

// The frame keeps the lists type-erased; only this file stores them, always as link lists.
SharedLinks shared_links(const Adapter& adapter, NodeId node) {
    if (auto cached = cached_links_get(&adapter, node)) return std::static_pointer_cast<const std::vector<Link>>(cached);
    auto list = std::make_shared<const std::vector<Link>>(adapter.links(node));
    cached_links_set(&adapter, node, list);
    return list;
}

SharedLinks shared_backlinks(const Adapter& adapter, NodeId node) {
    if (auto cached = cached_backlinks_get(&adapter, node))
        return std::static_pointer_cast<const std::vector<Link>>(cached);
    auto list = std::make_shared<const std::vector<Link>>(adapter.backlinks(node));
    cached_backlinks_set(&adapter, node, list);
    return list;
}

}  // namespace tolvo
