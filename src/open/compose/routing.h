// The routing of an id between host and grafted documents, shared by the
// files that answer the operations.
#pragma once

#include "open/compose/compose.h"

namespace tolvo {

// A routed id: the document and inner id, or nothing for a host id.
struct Routed {
    const GraftedDocument* document = nullptr;
    std::uint32_t graft = 0;
    NodeId inner = 0;
    explicit operator bool() const { return document != nullptr; }
    const Adapter& doc() const { return *document->document; }
};

inline Routed route(const ComposeAdapter& adapter, NodeId node) {
    const auto pair = adapter.graft_pair(node);
    if (!pair) return {};
    return Routed{&adapter.graft(pair->first), pair->first, pair->second};
}

}  // namespace tolvo
