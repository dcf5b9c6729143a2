// HWPX documents (OWPML XML parts in a zip package) read into the text
// model through the shared paragraph records.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/xml/reader.h"
#include "text/readers/hwpx/blocks.h"

namespace tolvo::hwp {

struct HwpxPackage {
    std::vector<std::pair<std::string, std::string>> meta_pairs;
    std::string header;                 // empty when it could not be read
    std::vector<std::string> sections;  // in reading order
};

// The label of the source is not used: every member is strict UTF-8.
std::expected<TextModel, HwpxError> read_hwpx_text(std::string_view bytes);

std::expected<HwpxPackage, HwpxError> read_hwpx_package(std::string_view bytes);

std::expected<HeaderMaps, HwpxError> read_hwpx_header(std::string_view text);

ParaStyle para_style_of(const HeaderMaps& maps, const std::optional<std::string>& id);

std::expected<std::vector<DraftBlock>, HwpxError> read_hwpx_body(const HwpxPackage& package);

// An unsigned decimal with at most one leading "+", no overflow past `max`.
std::optional<std::uint64_t> hwpx_unsigned(std::string_view text, std::uint64_t max);

// The events of a part as the HWPX reader sees them: tags by local name,
// and each run of character data and references as one text node.
class HwpxCursor {
public:
    enum class Kind : std::uint8_t { Start, Empty, EndTag, Text, End };
    struct Node {
        Kind kind = Kind::End;
        std::string_view name;  // local name of a tag
        std::string text;       // a text node's text, line ends normalised, references resolved
    };

    explicit HwpxCursor(std::string_view text) : reader_(text, xml::References::Lenient) {}

    // The next node; false on an XML error.
    bool next(Node& node);
    // An attribute of the tag last returned, by local name, references resolved.
    std::optional<std::string> attribute(std::string_view name) const;
    std::string error_text() const { return reader_.error().text(); }

private:
    bool pull();
    xml::Reader reader_;
    xml::Event event_;
    bool held_ = false;
};

// Consumes events to the end of the element whose start tag `name` was just
// returned, counting nested elements of the same name; the end of input ends it too.
bool skip_element(HwpxCursor& cursor, std::string_view name);

}  // namespace tolvo::hwp
