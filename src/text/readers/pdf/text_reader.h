// The text reading's entry point into the PDF reader library (see formats/pdf/object_reader.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "formats/pdf/object_reader.h"
#include "text/readers/pdf/pdf_text.h"

extern "C" {

// The nodes of the document's text tree. False, with the message ("not a PDF: ...") in `error`,
// when the reader rejects the bytes, or with "interrupted" once `interrupted` (the caller's
// interrupt watch: the library holds a copy of its own that no call installs) says stop.
bool tolvo_pdf_read_text(const char* bytes, std::size_t size, std::vector<tolvo::PdfTextNode>* nodes,
                         std::string* error, bool (*interrupted)());

}
