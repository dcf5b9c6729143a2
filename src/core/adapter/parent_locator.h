// The locator of a node in a tree whose names are not escaped: "/" and the
// names from the top down to the node, joined by "/"; nameless nodes add
// nothing and the root is "/". The walk follows `parent`, so it serves any
// adapter whose parent chains end.
#pragma once

#include <string>

#include "core/adapter/adapter.h"

namespace tolvo {

std::string parent_chain_locator(const Adapter& adapter, NodeId node);

}  // namespace tolvo
