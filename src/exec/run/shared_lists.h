#pragma once

// A node's children, links and backlinks as shared lists kept in the run frame: the children of
// every parent asked for (until the cache is emptied), and the links and backlinks of the last
// node asked for.

#include <memory>
#include <vector>

#include "core/adapter/adapter.h"
#include "exec/run/frame.h"

namespace tolvo {

using SharedLinks = std::shared_ptr<const std::vector<Link>>;

SharedNodeIds cached_children(const Adapter& adapter, NodeId node);
SharedLinks shared_links(const Adapter& adapter, NodeId node);
SharedLinks shared_backlinks(const Adapter& adapter, NodeId node);

}  // namespace tolvo
