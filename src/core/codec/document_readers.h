// The document readers behind `decode(json|yaml|toml|xml)`. The readers live
// with the formats, above the executor; whoever runs a query hands them in
// through its run options.
#pragma once

#include <optional>
#include <string_view>

#include "core/value/value.h"

namespace tolvo {

// Reads a whole text into one value; none when the text does not parse.
using DocumentReader = std::optional<Value> (*)(std::string_view text);

struct DocumentReaders {
  DocumentReader json = nullptr;
  DocumentReader yaml = nullptr;
  DocumentReader toml = nullptr;
  DocumentReader xml = nullptr;

  // The reader of a document scheme ("json", "yaml", "toml", "xml"); null
  // for any other name and for a reader not handed in.
  DocumentReader find(std::string_view scheme) const;
};

bool is_document_scheme(std::string_view scheme);

}  // namespace tolvo
