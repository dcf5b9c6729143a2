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

// `shield_provenance` for a run of evaluations, one after another: one collector for them all,
// emptied before each, so that each starts as under a fresh collector and what it noted is
// dropped.
class ProvenanceShield {
public:
    ProvenanceShield() { push_prov_collector(); }
    ProvenanceShield(const ProvenanceShield&) = delete;
    ProvenanceShield& operator=(const ProvenanceShield&) = delete;
    ~ProvenanceShield() { pop_prov_collector(); }
    template <class Evaluate>
    auto operator()(Evaluate&& evaluate) {
        if (used_) clear_prov_collector();
        used_ = true;
        return std::forward<Evaluate>(evaluate)();
    }

private:
    bool used_ = false;
};

}  // namespace tolvo
