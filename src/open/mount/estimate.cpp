// How the static plan prices a step of a mount: at the mount's root the
// sources are known without asking them, unless the step reaches into their
// trees; below a source's root the source answers for itself, or, while it
// is not opened, its estimator does. A step that reaches into the trees also
// reaches the sources' roots, which no source counts among its own
// descendants.
#include <algorithm>
#include <vector>

#include "core/plan/plan.h"
#include "open/mount/adapter.h"
#include "open/mount/shape.h"

namespace tolvo {

namespace {

bool has_filter(const StepRequest& request) { return !request.tests.empty() || !request.traits.empty(); }

// What is known of a node below a source when only the source's root has a
// shape: anything may lie there.
Estimate unknown_below(const SourceShape& root) {
    Estimate estimate;
    estimate.nodes = {0, kUnbounded};
    estimate.requests = 0;
    estimate.latency = root.latency;
    estimate.confidence = Confidence::Bound;
    return estimate;
}

}  // namespace

Estimate estimate_from_shape(const SourceShape& shape, const StepRequest& request) {
    Estimate estimate;
    estimate.bytes = shape.bytes;
    estimate.requests = 0;
    estimate.latency = shape.latency;
    estimate.confidence = shape.bounds ? Confidence::Bound : Confidence::Guess;
    if (has_filter(request)) {
        // The shape counts nodes, not the values or traits a test reads.
        estimate.nodes = {0, kUnbounded};
    } else if (!request.descendants) {
        estimate.nodes = {0, shape.levels.empty() ? shape.most : std::min(shape.levels.front(), shape.most)};
    } else if (!request.name && shape.covers) {
        estimate.nodes = {shape.total, std::max(shape.total, shape.most)};
    } else {
        estimate.nodes = {0, shape.most};
    }
    return estimate;
}

std::optional<Estimate> estimate_unopened_source(const SourceEstimator& estimator, std::span<const std::string> names,
                                                 const StepRequest& request) {
    if (!has_filter(request) && !request.descendants && request.name) {
        std::vector<std::string> child(names.begin(), names.end());
        child.emplace_back(*request.name);
        if (const std::optional<SourceShape> there = estimator(child, request)) {
            Estimate exact;
            exact.nodes = {1, 1};
            exact.requests = 0;
            exact.latency = there->latency;
            exact.confidence = Confidence::Exact;
            return exact;
        }
        const std::optional<SourceShape> root = estimator({}, request);
        if (!root) return std::nullopt;
        return names.empty() ? estimate_from_shape(*root, request) : unknown_below(*root);
    }
    if (const std::optional<SourceShape> here = estimator(names, request)) return estimate_from_shape(*here, request);
    const std::optional<SourceShape> root = estimator({}, request);
    if (!root) return std::nullopt;
    return unknown_below(*root);
}

std::optional<Estimate> MountAdapter::source_estimate(const MountSource& source, std::span<const std::string> names,
                                                      const StepRequest& request) const {
    if (!source.pending) return source.adapter.walk_path(names, request);
    if (!source.pending->estimator) return std::nullopt;
    return estimate_unopened_source(source.pending->estimator, names, request);
}

std::optional<Estimate> MountAdapter::walk_path(std::span<const std::string> names, const StepRequest& request) const {
    if (!names.empty()) {
        for (const MountSource& source : sources_)
            if (source.name == names.front()) return source_estimate(source, names.subspan(1), request);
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
        const std::optional<Estimate> part = source_estimate(source, {}, request);
        if (!part) return std::nullopt;
        total = total ? sum_estimates(*total, *part) : *part;
        if (!request.name || source.name == *request.name) ++roots;
    }
    if (!total) return total;
    // A root the name test admits may still fail the step's value or trait tests.
    const bool filtered = has_filter(request);
    Estimate at_roots = *total;
    at_roots.nodes = {filtered ? 0 : roots, roots};
    at_roots.bytes.reset();
    at_roots.requests.reset();
    if (filtered) at_roots.confidence = std::min(at_roots.confidence, Confidence::Bound);
    return sum_estimates(*total, at_roots);
}

}  // namespace tolvo
