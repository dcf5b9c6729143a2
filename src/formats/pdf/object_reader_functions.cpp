// The object tree's entry point into the PDF reader library, found there on its first call, so
// that loading the module does not load the object reader.

#include "formats/pdf/object_reader.h"

TOLVO_LAZY_FUNCTION(tolvo::pdf::kPdfReaderLibrary, bool, tolvo_pdf_read_objects,
                    (const char* bytes, std::size_t size, std::vector<tolvo::PdfNode>* nodes, std::string* error),
                    (bytes, size, nodes, error))
