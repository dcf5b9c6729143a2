#include "text/readers/pdf/lines.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "text/readers/pdf/accents.h"
#include "unicode/bidi.h"

namespace tolvo::pdftext {

namespace {

// A piece no further than kWordGap from the end of the one before it, or
// starting a little back over it, continues the same word. How far such a
// piece may stand above or below the line, in font sizes,
constexpr double kShiftDistance = 0.4;
// and how far back it may start over the last one (the LaTeX logo kerns
// its A back by 0.36 em, and its E by a sixth).
constexpr double kShiftBack = 0.45;

// A piece whose baseline stands off a line's by no more than this share of
// the smaller font size (a bold title and its dot leader set 0.8 points
// apart) is on that line when it begins no further than kNearGap font sizes
// after the line's end, or ends so before its start; a column's gutter is
// wider. A little overlap (kWordGap) still counts as touching.
constexpr double kNearBaseline = 0.2;
constexpr double kNearGap = 1.0;
// An accent set over the glyph before it starts at most this far back, in
// font sizes: a glyph's width.
constexpr double kAccentBack = 1.0;
// How many lines near a piece's baseline are looked at.
constexpr int kNearLines = 16;

bool comes_before(const PdfLine& a, const PdfLine& b) {
    if (a.page != b.page) return a.page < b.page;
    if (a.region != b.region) return a.region < b.region;
    if (a.y > b.y) return true;
    if (b.y > a.y) return false;
    return a.x < b.x;
}

// A merge sort: the order above is no strict weak order once NaN appears,
// which the standard sorts require.
void merge_sort(std::vector<PdfLine>& lines) {
    std::vector<PdfLine> buffer(lines.size());
    for (std::size_t width = 1; width < lines.size(); width *= 2) {
        for (std::size_t start = 0; start < lines.size(); start += 2 * width) {
            const std::size_t middle = std::min(start + width, lines.size());
            const std::size_t end = std::min(start + 2 * width, lines.size());
            std::size_t left = start;
            std::size_t right = middle;
            std::size_t out = start;
            while (left < middle && right < end)
                buffer[out++] = std::move(comes_before(lines[right], lines[left]) ? lines[right++] : lines[left++]);
            while (left < middle) buffer[out++] = std::move(lines[left++]);
            while (right < end) buffer[out++] = std::move(lines[right++]);
        }
        lines.swap(buffer);
    }
}

}  // namespace

bool LineTable::continues(const Open& open, double x, const std::optional<PieceExtent>& extent) {
    if (!open.last_extent || !extent || x == open.last_x) return false;
    const double gap = x - open.last_extent->end_x;
    const double size = open.last_extent->font_size;
    return gap <= kWordGap * size && gap >= -kShiftBack * size;
}

bool LineTable::over_last_glyph(const Open& open, double x, double y, const PieceExtent& extent) {
    if (!open.last_extent) return false;
    const double end = open.last_extent->end_x;
    const double size = open.last_extent->font_size;
    return std::abs(y - open.line.y) <= kShiftDistance * size && x < end && x >= end - kAccentBack * size &&
           (x + extent.end_x) / 2 <= end;
}

bool LineTable::join_near_line(std::uint32_t page, std::uint32_t region, const std::string& text, double x, double y,
                               const PieceExtent& extent) {
    if (!std::isfinite(y) || !std::isfinite(x) || !std::isfinite(extent.end_x) || !(extent.font_size > 0)) return false;
    const double reach = kNearBaseline * extent.font_size;
    int looked = 0;
    for (auto at = places_.lower_bound(Place{page, region, y - reach});
         at != places_.end() && at->first.page == page && at->first.region == region && at->first.y <= y + reach &&
         looked < kNearLines;
         ++at, ++looked) {
        Open& open = lines_[at->second];
        if (!open.last_extent || !open.begin_x) continue;
        const double size = std::min(extent.font_size, open.last_extent->font_size);
        if (std::abs(y - open.line.y) > kNearBaseline * size) continue;
        if (open.front_extent) {
            const double gap = x - open.front_extent->end_x;
            const bool before_rest = open.front_next_x - extent.end_x >= -kWordGap * size;
            if (gap >= -kWordGap * size && gap <= kNearGap * size && before_rest) {
                std::string piece = text;
                if (gap > kWordGap * size) piece.insert(0, " ");
                open.line.text.insert(open.front_end, piece);
                open.front_end += piece.size();
                open.front_extent = extent;
                return true;
            }
        }
        const double after = x - open.last_extent->end_x;
        const double before = *open.begin_x - extent.end_x;
        if (after >= -kWordGap * size && after <= kNearGap * size) {
            if (!open.line.text.empty() && after > kWordGap * size) open.line.text.push_back(' ');
            open.line.text += text;
            open.last_x = x;
            open.last_extent = extent;
            last_ = at->second;
            return true;
        }
        if (before >= -kWordGap * size && before <= kNearGap * size) {
            std::string joined = text;
            if (!open.line.text.empty() && before > kWordGap * size) joined.push_back(' ');
            open.line.text.insert(0, joined);
            open.front_end = text.size();
            open.front_extent = extent;
            open.front_next_x = *open.begin_x;
            open.line.x = x;
            open.begin_x = x;
            return true;
        }
    }
    return false;
}

void LineTable::add_text_piece(std::uint32_t page, std::uint32_t region, const std::string& text, double x, double y,
                               std::optional<PieceExtent> extent) {
    const Key key{page, region, std::bit_cast<std::uint64_t>(y)};
    // An accent shown on its own over the glyph just shown (as TeX sets
    // "é": the e, a step back, the accent raised a little) joins that letter.
    if (extent && last_ < lines_.size()) {
        Open& last = lines_[last_];
        if (last.line.page == page && over_last_glyph(last, x, y, *extent) &&
            set_accent_on_last_letter(last.line.text, text))
            return;
    }
    auto found = index_.find(key);
    bool shifted = false;
    if (found == index_.end() && last_ < lines_.size()) {
        // A piece raised or lowered a little right where the last one
        // ended (a logo's letter, an index) belongs to that one's line.
        const Open& last = lines_[last_];
        if (last.line.page == page && continues(last, x, extent) &&
            std::abs(y - last.line.y) <= kShiftDistance * last.last_extent->font_size) {
            found = index_.find(Key{page, last.line.region, std::bit_cast<std::uint64_t>(last.line.y)});
            shifted = true;
        }
    }
    if (found == index_.end() && extent && join_near_line(page, region, text, x, y, *extent)) return;
    if (found == index_.end()) {
        index_.emplace(key, lines_.size());
        if (std::isfinite(y)) places_.emplace(Place{page, region, y}, lines_.size());
        last_ = lines_.size();
        std::optional<double> begin;
        if (extent) begin = x;
        lines_.push_back(Open{PdfLine{text, y, x, page, region}, x, extent, begin, 0, std::nullopt, 0});
        return;
    }
    last_ = found->second;
    Open& open = lines_[found->second];
    if (!open.line.text.empty() && !shifted && !continues(open, x, extent)) open.line.text.push_back(' ');
    open.line.text += text;
    open.last_x = x;
    open.last_extent = extent;
    if (open.begin_x && (!extent || x < *open.begin_x)) open.begin_x = extent ? std::optional<double>(x) : std::nullopt;
}

std::vector<PdfLine> LineTable::sorted() && {
    std::vector<PdfLine> out;
    out.reserve(lines_.size());
    for (Open& open : lines_) {
        open.line.text = logical_order(open.line.text);
        out.push_back(std::move(open.line));
    }
    lines_.clear();
    index_.clear();
    places_.clear();
    last_ = 0;
    merge_sort(out);
    return out;
}

}  // namespace tolvo::pdftext
