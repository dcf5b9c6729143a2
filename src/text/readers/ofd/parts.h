// The OFD reader's pieces: numbers and boxes, entry names and reads, and
// the content of one page.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/xml/text_runs.h"
#include "text/readers/ofd/ofd_text.h"
#include "text/readers/package/package.h"

namespace tolvo::ofd {

// A whole value as a decimal floating-point number: one optional sign,
// digits with a fraction and an exponent, or infinity and not-a-number
// words in any case; nothing else, white space included.
std::optional<double> read_number(std::string_view text);

// Four numbers (x, y, width, height) from the first four white-space
// separated pieces.
std::optional<std::array<double, 4>> ofd_parse_box(std::string_view text);

// The entry name a path written in the package names, under `base`.
std::string ofd_resolve_path(std::string_view base, std::string_view path);

// The value of the tag's first attribute with that local name, references
// resolved; none when absent or unresolvable.
std::optional<std::string> ofd_attribute(const xml::TextRunReader& reader, std::string_view local);

// The entry's text; none when the archive cannot give it, an error when it
// cannot be read or is not UTF-8.
std::expected<std::optional<std::string>, OfdError> ofd_read_entry(DocumentPackage& package, std::string_view name);

struct OfdPageContent {
    std::optional<std::pair<double, double>> size;
    std::vector<std::string> template_ids;
    std::vector<OfdTextPiece> pieces;
};

std::expected<OfdPageContent, OfdError> ofd_read_page(std::string_view text, std::uint32_t number);

}  // namespace tolvo::ofd
