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
// A column of running text holds at least this many words in most of its
// rows; columns of single words are the cells of a table, read across.
constexpr std::size_t kColumnWords = 2;
// Pages with more rows than this are read across, as the search for
// columns takes time in the square of the rows.
constexpr std::size_t kLayoutRows = 4096;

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

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The page's rows from the top down, each with the gaps it leaves free.
struct PageRows {
    const std::vector<std::optional<PieceBox>>& boxes;
    std::vector<std::vector<std::size_t>> members;
    std::vector<Gaps> gaps;
    double width = 0;  // of the narrowest gutter

    bool text_before(std::size_t row, const Gap& gap) const {
        return std::any_of(members[row].begin(), members[row].end(), [&](std::size_t k) { return boxes[k]->x1 <= gap.lo; });
    }
    bool text_after(std::size_t row, const Gap& gap) const {
        return std::any_of(members[row].begin(), members[row].end(), [&](std::size_t k) { return boxes[k]->x0 >= gap.hi; });
    }
    bool reaches_into(std::size_t row, const Gap& gap) const {
        return std::any_of(members[row].begin(), members[row].end(),
                           [&](std::size_t k) { return boxes[k]->x0 < gap.hi && boxes[k]->x1 > gap.lo; });
    }
};

// The gaps that rows first..end leave free with text on both sides in
// enough rows.
Gaps parting_gaps(const PageRows& rows, std::size_t first, std::size_t end, const Gaps& gaps) {
    Gaps parting;
    for (const Gap& gap : gaps) {
        std::size_t before = 0;
        std::size_t after = 0;
        for (std::size_t r = first; r < end; ++r) {
            before += rows.text_before(r, gap);
            after += rows.text_after(r, gap);
        }
        if (before >= kColumnRows && after >= kColumnRows) parting.push_back(gap);
    }
    return parting;
}

// The gaps that rows first..end all leave free.
Gaps common_gaps(const PageRows& rows, std::size_t first, std::size_t end) {
    Gaps gaps = rows.gaps[first];
    for (std::size_t r = first + 1; r < end && !gaps.empty(); ++r) gaps = intersect(gaps, rows.gaps[r], rows.width);
    return gaps;
}

// Whether every column between the gaps holds running text.
bool text_columns(const PageRows& rows, std::size_t first, std::size_t end, const Gaps& parting) {
    std::vector<std::vector<double>> counts(parting.size() + 1);
    std::vector<double> row_counts(parting.size() + 1);
    for (std::size_t r = first; r < end; ++r) {
        std::fill(row_counts.begin(), row_counts.end(), 0);
        for (std::size_t k : rows.members[r]) {
            const PieceBox& box = *rows.boxes[k];
            std::size_t column = 0;
            while (column < parting.size() && box.x0 >= parting[column].hi) ++column;
            row_counts[column] += static_cast<double>(box.words);
        }
        for (std::size_t c = 0; c < counts.size(); ++c)
            if (row_counts[c] > 0) counts[c].push_back(row_counts[c]);
    }
    return std::all_of(counts.begin(), counts.end(), [](const std::vector<double>& column) {
        return !column.empty() && median(column) >= static_cast<double>(kColumnWords);
    });
}

struct Band {
    std::size_t end;
    Gaps parting;  // none for a band read across
};

// The band that starts at row `first`: the rows below it that leave a gap
// free together form columns when text stands on both sides of the gap in
// enough rows; else the row is a band of its own. The gutter is as wide as
// the columns' usual edges leave it, and a row that reaches into its
// middle half (a page number under the gutter) ends the band.
Band band_from(const PageRows& rows, std::size_t first) {
    Gaps gaps = rows.gaps[first];
    std::size_t end = first + 1;
    for (; end < rows.members.size(); ++end) {
        Gaps next = intersect(gaps, rows.gaps[end], rows.width);
        if (next.empty()) break;
        gaps = std::move(next);
    }
    Gaps gutters;
    for (const Gap& gap : parting_gaps(rows, first, end, gaps)) {
        std::vector<double> ends;
        std::vector<double> starts;
        for (std::size_t r = first; r < end; ++r) {
            double last_end = -HUGE_VAL;
            double first_start = HUGE_VAL;
            for (std::size_t k : rows.members[r]) {
                const PieceBox& box = *rows.boxes[k];
                if (box.x1 <= gap.lo) last_end = std::max(last_end, box.x1);
                if (box.x0 >= gap.hi) first_start = std::min(first_start, box.x0);
            }
            if (last_end > -HUGE_VAL) ends.push_back(last_end);
            if (first_start < HUGE_VAL) starts.push_back(first_start);
        }
        const double lo = median(ends);
        const double hi = median(starts);
        gutters.push_back({lo + (hi - lo) / 4, hi - (hi - lo) / 4});
    }
    std::size_t stop = first;
    while (stop < end && std::none_of(gutters.begin(), gutters.end(), [&](const Gap& g) { return rows.reaches_into(stop, g); }))
        ++stop;
    if (stop == first) return {first + 1, {}};
    Gaps parting = parting_gaps(rows, first, stop, common_gaps(rows, first, stop));
    if (parting.empty() || !text_columns(rows, first, stop, parting)) return {first + 1, {}};
    return {stop, std::move(parting)};
}

double median_size(const std::vector<std::optional<PieceBox>>& boxes, const std::vector<std::size_t>& known) {
    std::vector<double> sizes;
    for (std::size_t k : known)
        if (boxes[k]->size > 0) sizes.push_back(boxes[k]->size);
    return sizes.empty() ? 0 : median(std::move(sizes));
}

bool usable(const std::optional<PieceBox>& box) {
    return box && std::isfinite(box->x0) && std::isfinite(box->x1) && std::isfinite(box->y) && std::isfinite(box->size);
}

}  // namespace

PageLayout page_layout(const std::vector<std::optional<PieceBox>>& boxes, std::vector<std::uint32_t>& region_of) {
    region_of.assign(boxes.size(), 0);
    std::vector<std::size_t> known;
    for (std::size_t k = 0; k < boxes.size(); ++k)
        if (usable(boxes[k])) known.push_back(k);
    if (known.empty()) return {};
    const double width = kGapWidth * median_size(boxes, known);
    if (!(width > 0)) return {};
    double left = boxes[known[0]]->x0;
    double right = boxes[known[0]]->x1;
    std::map<double, std::vector<std::size_t>, std::greater<>> rows;
    for (std::size_t k : known) {
        left = std::min({left, boxes[k]->x0, boxes[k]->x1});
        right = std::max({right, boxes[k]->x0, boxes[k]->x1});
        rows[boxes[k]->y].push_back(k);
    }
    if (rows.size() > kLayoutRows) return {};
    PageRows page{boxes, {}, {}, width};
    for (auto& [y, members] : rows) {
        std::vector<const PieceBox*> row;
        for (std::size_t k : members) row.push_back(&*boxes[k]);
        page.gaps.push_back(free_gaps(row, left, right, width));
        page.members.push_back(std::move(members));
    }

    PageLayout layout;
    bool columns = false;
    for (std::size_t first = 0; first < page.members.size();) {
        const Band band = band_from(page, first);
        const Gaps& parting = band.parting;
        columns = columns || !parting.empty();
        const auto number = static_cast<std::uint32_t>(layout.regions.empty() ? 0 : layout.regions.back().band + 1);
        const auto base = static_cast<std::uint32_t>(layout.regions.size());
        const double top = boxes[page.members[first][0]]->y;
        const double bottom = boxes[page.members[band.end - 1][0]]->y;
        for (std::size_t c = 0; c <= parting.size(); ++c)
            layout.regions.push_back(Region{number, c == 0 ? left : parting[c - 1].hi,
                                            c == parting.size() ? right : parting[c].lo, top, bottom});
        for (std::size_t r = first; r < band.end; ++r)
            for (std::size_t k : page.members[r]) {
                std::uint32_t column = 0;
                while (column < parting.size() && boxes[k]->x0 >= parting[column].hi) ++column;
                region_of[k] = base + column;
            }
        first = band.end;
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
        // The first band that reaches down to the point: the column at x.
        std::size_t column = k;
        if (x)
            while (column + 1 < regions.size() && regions[column + 1].band == regions[k].band && regions[column + 1].left <= *x)
                ++column;
        return static_cast<std::uint32_t>(column);
    }
    return static_cast<std::uint32_t>(regions.size());
}

}  // namespace tolvo::pdftext
