#include "text/readers/pdf/layout.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tolvo::pdftext {

namespace {

// A gap between columns is at least this wide, in font sizes, and has text
// on each side in at least this many rows.
constexpr double kGapWidth = 0.8;
constexpr std::size_t kColumnRows = 3;

struct Gap {
    double lo;
    double hi;
};

using Gaps = std::vector<Gap>;

// The stretches of [left, right] that no piece of the row covers, at least
// `width` wide.
Gaps free_gaps(const std::vector<const PieceBox*>& row, double left, double right, double width) {
    std::vector<Gap> covered;
    for (const PieceBox* box : row) covered.push_back({std::min(box->x0, box->x1), std::max(box->x0, box->x1)});
    std::sort(covered.begin(), covered.end(), [](const Gap& a, const Gap& b) { return a.lo < b.lo; });
    Gaps gaps;
    double at = left;
    for (const Gap& piece : covered) {
        if (piece.lo - at >= width) gaps.push_back({at, piece.lo});
        at = std::max(at, piece.hi);
    }
    if (right - at >= width) gaps.push_back({at, right});
    return gaps;
}

Gaps intersect(const Gaps& a, const Gaps& b, double width) {
    Gaps out;
    for (const Gap& x : a)
        for (const Gap& y : b) {
            const Gap both{std::max(x.lo, y.lo), std::min(x.hi, y.hi)};
            if (both.hi - both.lo >= width) out.push_back(both);
        }
    return out;
}

double median_size(const std::vector<std::optional<PieceBox>>& boxes) {
    std::vector<double> sizes;
    for (const std::optional<PieceBox>& box : boxes)
        if (box->size > 0) sizes.push_back(box->size);
    if (sizes.empty()) return 0;
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    return sizes[sizes.size() / 2];
}

bool usable(const std::optional<PieceBox>& box) {
    return box && std::isfinite(box->x0) && std::isfinite(box->x1) && std::isfinite(box->y) && std::isfinite(box->size);
}

}  // namespace

PageLayout page_layout(const std::vector<std::optional<PieceBox>>& boxes, std::vector<std::uint32_t>& region_of) {
    region_of.assign(boxes.size(), 0);
    if (boxes.empty() || !std::all_of(boxes.begin(), boxes.end(), usable)) return {};
    const double width = kGapWidth * median_size(boxes);
    if (!(width > 0)) return {};
    double left = boxes[0]->x0;
    double right = boxes[0]->x1;
    std::map<double, std::vector<std::size_t>, std::greater<>> rows;
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        left = std::min({left, boxes[k]->x0, boxes[k]->x1});
        right = std::max({right, boxes[k]->x0, boxes[k]->x1});
        rows[boxes[k]->y].push_back(k);
    }
    std::vector<std::vector<std::size_t>> ordered;
    std::vector<Gaps> row_gaps;
    for (auto& [y, members] : rows) {
        std::vector<const PieceBox*> row;
        for (std::size_t k : members) row.push_back(&*boxes[k]);
        row_gaps.push_back(free_gaps(row, left, right, width));
        ordered.push_back(std::move(members));
    }

    PageLayout layout;
    bool columns = false;
    for (std::size_t first = 0; first < ordered.size();) {
        Gaps gaps = row_gaps[first];
        std::size_t end = first + 1;
        for (; end < ordered.size(); ++end) {
            Gaps next = intersect(gaps, row_gaps[end], width);
            if (next.empty()) break;
            gaps = std::move(next);
        }
        // A gap parts columns only where rows hold text on both its sides.
        Gaps parting;
        for (const Gap& gap : gaps) {
            std::size_t before = 0;
            std::size_t after = 0;
            for (std::size_t r = first; r < end; ++r) {
                const auto& row = ordered[r];
                before += std::any_of(row.begin(), row.end(), [&](std::size_t k) { return boxes[k]->x1 <= gap.lo; });
                after += std::any_of(row.begin(), row.end(), [&](std::size_t k) { return boxes[k]->x0 >= gap.hi; });
            }
            if (before >= kColumnRows && after >= kColumnRows) parting.push_back(gap);
        }
        columns = columns || !parting.empty();
        const auto band = static_cast<std::uint32_t>(layout.regions.empty() ? 0 : layout.regions.back().band + 1);
        const auto base = static_cast<std::uint32_t>(layout.regions.size());
        const double top = boxes[ordered[first][0]]->y;
        const double bottom = boxes[ordered[end - 1][0]]->y;
        for (std::size_t c = 0; c <= parting.size(); ++c)
            layout.regions.push_back(Region{band, c == 0 ? left : parting[c - 1].hi,
                                            c == parting.size() ? right : parting[c].lo, top, bottom});
        for (std::size_t r = first; r < end; ++r)
            for (std::size_t k : ordered[r]) {
                std::uint32_t column = 0;
                while (column < parting.size() && boxes[k]->x0 >= parting[column].hi) ++column;
                region_of[k] = base + column;
            }
        first = end;
    }
    if (!columns) {
        region_of.assign(boxes.size(), 0);
        return {};
    }
    return layout;
}

std::uint32_t region_at(const PageLayout& layout, std::optional<double> x, double y) {
    const std::vector<Region>& regions = layout.regions;
    for (std::size_t k = 0; k < regions.size(); ++k) {
        if (!(regions[k].bottom <= y)) continue;
        // The band reaches down to the point: the column holding x.
        std::size_t column = k;
        if (x && regions[k].top >= y)
            while (column + 1 < regions.size() && regions[column + 1].band == regions[k].band && regions[column + 1].left <= *x)
                ++column;
        return static_cast<std::uint32_t>(column);
    }
    return static_cast<std::uint32_t>(regions.size());
}

}  // namespace tolvo::pdftext
