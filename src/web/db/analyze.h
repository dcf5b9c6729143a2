// Link figures of a saved website: degrees, red links and PageRank per page,
// computed from plain lists so that every store can share one definition.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace tolvo {

struct PageStats {
    std::int64_t page_id = 0;
    double pagerank = 0;
    std::uint32_t in_degree = 0;
    std::uint32_t out_degree = 0;
    std::uint32_t mutual_degree = 0;
    std::uint32_t redlinks = 0;
};

// One record per entry of page_ids, in that order. Links to or from pages
// not listed, and links of a page to itself, count for nothing; repeated
// links count once. The result is the same, bit for bit, on every call.
std::vector<PageStats> analyze_links(const std::vector<std::int64_t>& page_ids,
                                     const std::vector<std::pair<std::int64_t, std::int64_t>>& link_pairs,
                                     const std::map<std::int64_t, std::uint32_t>& red_link_counts);

}  // namespace tolvo
