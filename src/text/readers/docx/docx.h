// Word documents (WordprocessingML packages) read into the text model.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "text/model/model.h"

namespace tolvo {

// A failure of the Word reader, with the text it shows.
struct DocxError {
    std::string message;
};

// The text model of a .docx file's bytes; `label`, when given, decodes
// every member read.
std::expected<TextModel, DocxError> read_docx_text(std::string_view bytes, const std::optional<std::string>& label);

}  // namespace tolvo
