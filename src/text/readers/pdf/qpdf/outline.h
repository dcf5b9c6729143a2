// The document outline as a flat list of entries in outline order, each
// with the page (and top) its destination names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/pdf/qpdf/qpdf.h"

namespace tolvo::pdftext {

struct OutlineEntry {
    std::uint32_t page = 0;
    std::optional<double> top;
    std::optional<double> left;  // where the destination's column is told apart on a page with columns
    std::string title;
    std::uint8_t level = 1;
};

// Page object (by object key) -> page number from 1.
using PageMap = std::unordered_map<std::uint64_t, std::uint32_t>;

std::vector<OutlineEntry> outline_entries(QPDF& reader, const PageMap& pages);

// The Title of the document's information dictionary, a text string
// (UTF-16BE or UTF-8 after their marks, else PDFDocEncoding); empty
// without one.
std::string document_title(QPDF& reader);

}  // namespace tolvo::pdftext
