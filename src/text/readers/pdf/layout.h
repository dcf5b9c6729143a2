// The reading order of one page. Rows whose pieces leave a clear vertical
// gap between them, over several rows on each side, are read as columns,
// one after the other, when each column holds running text; every other
// row (and a table's, with a word or so to a cell) is read across the page.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tolvo::pdftext {

// Where an upright piece lies on the page: from x0 to x1 on the baseline y.
struct PieceBox {
    double x0 = 0;
    double x1 = 0;
    double y = 0;
    double size = 0;  // the font size in page space
    std::size_t words = 0;
};

// One part of the page read as a whole: a band of rows across the page, or
// one column of a band.
struct Region {
    std::uint32_t band = 0;
    double left = 0;
    double right = 0;
    double top = 0;     // the band's highest baseline
    double bottom = 0;  // the band's lowest baseline
};

// The regions in reading order; none when the page has no columns, so
// that it reads as one region.
struct PageLayout {
    std::vector<Region> regions;
};

// The page's layout, and the region of each piece in `region_of`. Pieces
// of unknown place (no box, or one that is not finite) take no part, and
// region 0 is theirs.
PageLayout page_layout(const std::vector<std::optional<PieceBox>>& boxes, std::vector<std::uint32_t>& region_of);

// The region a point at (x, y) opens: of the first band that reaches down
// to y, the column at x (the first when x is unknown); the number of
// regions when the point lies below them all.
std::uint32_t region_at(const PageLayout& layout, std::optional<double> x, double y);

}  // namespace tolvo::pdftext
