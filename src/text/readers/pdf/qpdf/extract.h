// The positioned text lines of every page of a loaded document.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "formats/pdf/qpdf/qpdf.h"
#include "text/readers/pdf/layout.h"
#include "text/readers/pdf/lines.h"

namespace tolvo::pdftext {

struct PdfPages {
    std::vector<PdfLine> lines;                             // sorted
    std::unordered_map<std::uint32_t, PageLayout> layouts;  // by page, for pages with columns
};

// The lines of the whole document in reading order; what cannot be read is
// skipped.
PdfPages extract_pdf_lines(QPDF& reader);

}  // namespace tolvo::pdftext
