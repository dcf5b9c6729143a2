#pragma once

// Dynamic-scope provenance: an evaluation run under a fresh collector on the current run frame.
// `collect_provenance` returns what the evaluation noted; `shield_provenance` drops it, so the
// nodes it touched become part of no enclosing value's provenance.

#include <utility>

#include "exec/run/frame.h"

namespace tolvo {

// Pops the collector even when the evaluation unwinds, so pushes and pops always pair up.
class ProvenanceCollectorScope {
public:
    ProvenanceCollectorScope() { push_prov_collector(); }
    ProvenanceCollectorScope(const ProvenanceCollectorScope&) = delete;
    ProvenanceCollectorScope& operator=(const ProvenanceCollectorScope&) = delete;
    ~ProvenanceCollectorScope() {
        if (!done_) pop_prov_collector();
    }
    ProvenanceSet take() {
        done_ = true;
        std::optional<ProvenanceCollector> collector = pop_prov_collector();
        return collector ? std::move(*collector) : ProvenanceSet{};
    }

private:
    bool done_ = false;
};

template <class Evaluate>
auto collect_provenance(Evaluate&& evaluate) {
    ProvenanceCollectorScope scope;
    auto result = std::forward<Evaluate>(evaluate)();
    ProvenanceSet set = scope.take();
    return std::pair<decltype(result), ProvenanceSet>(std::move(result), std::move(set));
}

template <class Evaluate>
auto shield_provenance(Evaluate&& evaluate) {
    ProvenanceCollectorScope scope;
    auto result = std::forward<Evaluate>(evaluate)();
    scope.take();
    return result;
}

}  // namespace tolvo
