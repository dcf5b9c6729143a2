// Which importer of the markup library reads each input format. The table
// behind these calls is the one place that names importers; a format whose
// importer is not built fails cleanly, naming the format.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo {

enum class KoineFormat : std::uint8_t {
    Markdown,
    Html,
    Rst,
    Org,
    Djot,
    Tei,
    Fb2,
    Docbook,
    Jats,
    Usx,
    Usfm,
    Osis,
    Rnc,
    Proiel,
    OpenCorpora,
    Bibtex,
    Docx,
};

using VemraImport = std::expected<vemra::VemraDocument, vemra::VemraError>;

// The document the format's importer makes of the input; `second` is the
// optional second input of the importers that take one (TEI's scheme).
VemraImport import_with(KoineFormat format, std::string_view input, std::optional<std::string_view> second);

// A `lit:` scheme applied to an imported or loaded document.
std::expected<void, vemra::VemraError> apply_scheme(vemra::VemraDocument& document, std::string_view scheme);

// The pieces of a DSL dictionary import.
struct DslHeader {
    std::optional<std::string> include;  // the "#INCLUDE" file name
};
std::expected<DslHeader, vemra::VemraError> read_dsl_header(std::string_view bytes);
VemraImport import_dsl_bytes(std::string_view bytes, std::optional<std::string_view> companion);

}  // namespace tolvo
