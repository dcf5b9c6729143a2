// Loading a document into the object reader from bytes, with nothing it
// says reaching standard error.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "formats/pdf/qpdf/qpdf.h"

namespace tolvo::pdf {

// The bytes must outlive the reader. A file the reader rejects gives
// "not a PDF: " and its message.
std::expected<void, std::string> load_document(QPDF& reader, std::string_view bytes);

}  // namespace tolvo::pdf
