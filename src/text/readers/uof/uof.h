// Uniform Office Format word-processing documents (one XML file, or a zip
// holding one) read into the text model.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/model/model.h"

namespace tolvo {

// A failure of the UOF reader.
struct UofError {
    enum class Kind : std::uint8_t { Xml, Document, Package };
    Kind kind = Kind::Document;
    std::string context;  // Xml: the loop that met the error ("body", "cell", ...)
    std::string message;

    // "not a UOF document: ...", "not a UOF package: ...", or the context,
    // ": " and the XML reader's description.
    std::string display() const;
};

// The text model of a UOF document's bytes; the label is not used, since
// the document is always read as UTF-8.
std::expected<TextModel, UofError> read_uof_text(std::string_view bytes, const std::optional<std::string>& label);

// The XML text of the UOF document the bytes hold, a single file or the
// first package member that carries the root marker.
std::expected<std::string, UofError> load_uof_xml(std::string_view bytes);

// Whether `load_uof_xml` accepts the bytes.
bool sniff_uof(std::string_view bytes);

// The blocks and metadata of a UOF document's XML text.
std::expected<std::pair<std::vector<DraftBlock>, DocumentMeta>, UofError> read_uof_document(std::string_view text);

}  // namespace tolvo
