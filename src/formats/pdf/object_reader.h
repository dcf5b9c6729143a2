// The PDF object reader library is a C++ library too costly to load with the module, so the
// code that calls it lives in a shared object of its own beside the module, opened the first
// time a PDF is read (core/loader/lazy_library.h). These are its entry points: C names over
// plain data, so that nothing but the data crosses; no exception but running out of memory
// (std::bad_alloc, the caller's MemoryError) leaves them. Programs that link the reading code
// directly (tests, fuzzers) call them without the loader.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/loader/lazy_library.h"
#include "formats/pdf/adapter.h"

namespace tolvo::pdf {

// Its load fails, naming the object reader's package, where that library is missing.
inline constexpr LazyLibrary kPdfReaderLibrary{"_tolvo_pdf.so", "libqpdf29", true};

}  // namespace tolvo::pdf

extern "C" {

// The nodes of the file's object tree, their backlinks not yet indexed. False, with the message
// ("not a PDF: ...") in `error`, when the reader rejects the bytes.
bool tolvo_pdf_read_objects(const char* bytes, std::size_t size, std::vector<tolvo::PdfNode>* nodes,
                            std::string* error);

}
