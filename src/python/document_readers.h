// The readers of src/formats/ behind decode(json|yaml|toml|xml), handed to
// every run the module starts.
#pragma once

#include <memory>

#include "core/codec/document_readers.h"

namespace tolvo::py {

std::shared_ptr<const DocumentReaders> format_document_readers();

}  // namespace tolvo::py
