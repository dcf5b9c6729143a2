// The text reading's entry point into the PDF reader library, found there on its first call, so
// that loading the module does not load the object reader.

#include "text/readers/pdf/text_reader.h"

TOLVO_LAZY_FUNCTION(tolvo::pdf::kPdfReaderLibrary, bool, tolvo_pdf_read_text,
                    (const char* bytes, std::size_t size, std::vector<tolvo::PdfTextNode>* nodes, std::string* error,
                     bool (*interrupted)()),
                    (bytes, size, nodes, error, interrupted))
