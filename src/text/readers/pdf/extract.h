// The positioned text lines of every page of a loaded document.
#pragma once

#include <vector>

#include "formats/pdf/qpdf.h"
#include "text/readers/pdf/lines.h"

namespace tolvo::pdftext {

// The lines of the whole document, sorted; what cannot be read is skipped.
std::vector<PdfLine> extract_pdf_lines(QPDF& reader);

}  // namespace tolvo::pdftext
