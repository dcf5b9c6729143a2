// How the static plan prices a step of a mount: at the mount's root the
// sources are known without asking them, unless the step reaches into their
// trees; below a source's root the source answers for itself. A step that
// reaches into the trees also reaches the sources' roots, which no source
// counts among its own descendants.
#include <algorithm>

#include "core/plan/plan.h"
#include "open/mount/adapter.h"

namespace tolvo {

std::optional<Estimate> MountAdapter::walk_path(std::span<const std::string> names, const StepRequest& request) const {
    if (!names.empty()) {
        for (const MountSource& source : sources_)
            if (source.name == names.front()) return source.adapter.walk_path(names.subspan(1), request);
        return std::nullopt;
    }
    if (!request.descendants) {
        Estimate exact;
        const std::uint64_t count = sources_.size();
        exact.nodes = request.name ? std::pair<std::uint64_t, std::uint64_t>{0, 1} : std::pair{count, count};
        exact.bytes = std::pair<std::uint64_t, std::uint64_t>{0, 0};
        exact.requests = 0;
        exact.latency = Latency::Memory;
        exact.confidence = Confidence::Exact;
        return exact;
    }
    std::optional<Estimate> total;
    std::uint64_t roots = 0;
    for (const MountSource& source : sources_) {
        const std::optional<Estimate> part = source.adapter.walk_path({}, request);
        if (!part) return std::nullopt;
        total = total ? sum_estimates(*total, *part) : *part;
        if (!request.name || source.name == *request.name) ++roots;
    }
    if (!total) return total;
    // A root the name test admits may still fail the step's value or trait tests.
    const bool filtered = !request.tests.empty() || !request.traits.empty();
    Estimate at_roots = *total;
    at_roots.nodes = {filtered ? 0 : roots, roots};
    at_roots.bytes.reset();
    at_roots.requests.reset();
    if (filtered) at_roots.confidence = std::min(at_roots.confidence, Confidence::Bound);
    return sum_estimates(*total, at_roots);
}

}  // namespace tolvo
