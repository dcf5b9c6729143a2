// Text pieces gathered into lines: pieces in the same region of the same
// page and at the same y, bit for bit, form one line, in the order they
// were shown; so does a piece shown a little above or below right where
// the last piece ended, and one whose baseline stands a small share of its
// height off a line's and that begins just after the line's end or ends
// just before its start.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvo::pdftext {

struct PdfLine {
    std::string text;
    double y = 0;
    double x = 0;
    std::uint32_t page = 0;  // from 1
    std::uint32_t region = 0;  // of the page's layout, in reading order
};

// A gap wider than this between glyphs, in font sizes, parts two words: the
// kerning inside a TJ array and the distance between pieces alike. A
// justified line's shrunk word space is still wider (TeX shrinks a third of
// an em to two ninths, and other fonts' spaces to less), a kern between
// letters narrower.
inline constexpr double kWordGap = 0.15;

// Where a shown piece ends and how large its font is, both in page space;
// known only for fonts that give glyph widths.
struct PieceExtent {
    double end_x = 0;
    double font_size = 0;
};

class LineTable {
public:
    // Appends to the line at (page, region, y), with a space unless the
    // piece starts where the line's last piece ended; opens the line
    // otherwise.
    void add_text_piece(std::uint32_t page, std::uint32_t region, const std::string& text, double x, double y,
                        std::optional<PieceExtent> extent);

    // The lines by page, then by region, then from the top of the region
    // down, then from the left; stable, with unordered (NaN) comparisons
    // counting as not less. Each line's text is in reading order: its
    // right-to-left runs, drawn left to right, are put back in logical order.
    std::vector<PdfLine> sorted() &&;

private:
    struct Open {
        PdfLine line;
        double last_x = 0;
        std::optional<PieceExtent> last_extent;
        std::optional<double> begin_x;  // where the line's leftmost piece starts, when its extent is known
        // The piece last put in front of the line: where its text ends in the line's text, where it
        // ends on the page, and where the rest of the line starts, so that the pieces of its own run
        // that follow it go after it instead of into a line of their own.
        std::size_t front_end = 0;
        std::optional<PieceExtent> front_extent;
        double front_next_x = 0;
    };
    // The lines by page, region and y (finite ones), for pieces a little off a line's baseline.
    struct Place {
        std::uint32_t page;
        std::uint32_t region;
        double y;
        auto operator<=>(const Place&) const = default;
    };
    // Joins the piece to a line whose baseline is near its own, at either end; false when
    // there is none.
    bool join_near_line(std::uint32_t page, std::uint32_t region, const std::string& text, double x, double y,
                        const PieceExtent& extent);
    struct Key {
        std::uint32_t page;
        std::uint32_t region;
        std::uint64_t y_bits;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<std::uint64_t>{}(key.y_bits * 0x9E3779B97F4A7C15ull ^ key.page ^
                                              (static_cast<std::uint64_t>(key.region) << 32));
        }
    };
    static bool continues(const Open& open, double x, const std::optional<PieceExtent>& extent);
    // Whether a piece at (x, y) stands over the last glyph of the line, within its height.
    static bool over_last_glyph(const Open& open, double x, double y, const PieceExtent& extent);

    std::unordered_map<Key, std::size_t, KeyHash> index_;
    std::multimap<Place, std::size_t> places_;
    std::vector<Open> lines_;
    std::size_t last_ = 0;  // the line the last piece went to
};

}  // namespace tolvo::pdftext
