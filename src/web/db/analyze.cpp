#include "web/db/analyze.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

namespace tolvo {

namespace {

constexpr double kDamping = 0.85;
constexpr int kIterations = 20;

// Sets of positions as sorted vectors without repeats.
void make_set(std::vector<std::size_t>& set) {
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
}

std::uint32_t count_common(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
    std::uint32_t common = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] < b[j]) {
            ++i;
        } else if (b[j] < a[i]) {
            ++j;
        } else {
            ++common;
            ++i;
            ++j;
        }
    }
    return common;
}

}  // namespace

std::vector<PageStats> analyze_links(const std::vector<std::int64_t>& page_ids,
                                     const std::vector<std::pair<std::int64_t, std::int64_t>>& link_pairs,
                                     const std::map<std::int64_t, std::uint32_t>& red_link_counts) {
    const std::size_t n = page_ids.size();
    std::unordered_map<std::int64_t, std::size_t> position;
    position.reserve(n);
    for (std::size_t i = 0; i < n; ++i) position[page_ids[i]] = i;

    std::vector<std::vector<std::size_t>> out_sets(n);
    std::vector<std::vector<std::size_t>> in_sets(n);
    for (const auto& [from, to] : link_pairs) {
        const auto f = position.find(from);
        const auto t = position.find(to);
        if (f == position.end() || t == position.end() || f->second == t->second) continue;
        out_sets[f->second].push_back(t->second);
        in_sets[t->second].push_back(f->second);
    }
    for (std::size_t i = 0; i < n; ++i) {
        make_set(out_sets[i]);
        make_set(in_sets[i]);
    }

    const double total = n == 0 ? 1.0 : static_cast<double>(n);
    const double teleport = (1.0 - kDamping) / total;
    std::vector<double> rank(n, 1.0 / total);
    std::vector<double> next(n);
    for (int iteration = 0; n != 0 && iteration < kIterations; ++iteration) {
        std::fill(next.begin(), next.end(), teleport);
        double dangling = 0.0;
        for (std::size_t s = 0; s < n; ++s) {
            const std::vector<std::size_t>& targets = out_sets[s];
            if (targets.empty()) {
                dangling += rank[s];
                continue;
            }
            const double share = (rank[s] * kDamping) / static_cast<double>(targets.size());
            for (const std::size_t t : targets) next[t] += share;
        }
        const double spread = (dangling * kDamping) / total;
        for (double& entry : next) entry += spread;
        rank.swap(next);
    }

    std::vector<PageStats> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        PageStats stats;
        stats.page_id = page_ids[i];
        stats.pagerank = rank[i];
        stats.in_degree = static_cast<std::uint32_t>(in_sets[i].size());
        stats.out_degree = static_cast<std::uint32_t>(out_sets[i].size());
        stats.mutual_degree = count_common(out_sets[i], in_sets[i]);
        const auto red = red_link_counts.find(page_ids[i]);
        stats.redlinks = red == red_link_counts.end() ? 0 : red->second;
        out.push_back(stats);
    }
    return out;
}

}  // namespace tolvo
