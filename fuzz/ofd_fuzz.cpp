// The OFD reader over arbitrary bytes: as a package whose every node is
// asked for its locator, value and metadata; as one page's content; and as
// text pieces (NaN, zeros of both signs and near-equal baselines among
// them) grouped into lines and hung under a small outline.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "text/readers/ofd/parts.h"

namespace {

double coordinate(std::uint8_t byte) {
    switch (byte % 8) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return -0.0;
    case 2: return 0.0;
    case 3: return 20.000001;
    case 4: return std::numeric_limits<double>::infinity();
    default: return byte / 8 * 0.005;
    }
}

void walk(const tolvo::OfdText& text) {
    for (tolvo::NodeId id = 0; id < text.nodes.size(); ++id) {
        (void)text.locator(id);
        (void)text.default_value(id);
        (void)text.properties(id);
        for (const char* key : {"n-pages", "level", "page", "x", "y", "baseline", "width"}) (void)text.metadata(id, key);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (auto text = tolvo::OfdText::open(bytes)) walk(*text);
    (void)tolvo::ofd::ofd_read_page(bytes, 1);
    (void)tolvo::ofd::ofd_parse_box(bytes);
    (void)tolvo::ofd::read_number(bytes);

    std::vector<tolvo::OfdTextPiece> pieces;
    std::vector<tolvo::OfdOutlineEntry> entries;
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const auto page = static_cast<std::uint32_t>(1 + data[i] % 3);
        if (data[i] >= 240) {
            entries.push_back(tolvo::OfdOutlineEntry{page, data[i + 1] % 2 ? std::optional(coordinate(data[i + 2])) : std::nullopt,
                                                     "s", static_cast<std::uint8_t>(data[i + 3] % 4)});
            continue;
        }
        const double x = coordinate(data[i + 2]);
        pieces.push_back(tolvo::OfdTextPiece{data[i + 3] % 2 ? " t" : "t", coordinate(data[i + 1]), x, x + coordinate(data[i + 3]),
                                             0, 1, page});
    }
    walk(tolvo::ofd_build_nodes(tolvo::ofd_group_lines(std::move(pieces)), std::move(entries), {{1, 1}, {2, 2}, {3, 3}}, {}));
    return 0;
}
