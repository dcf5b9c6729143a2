#include "core/codec/document_readers.h"

namespace tolvo {

DocumentReader DocumentReaders::find(std::string_view scheme) const {
  if (scheme == "json") return json;
  if (scheme == "yaml") return yaml;
  if (scheme == "toml") return toml;
  if (scheme == "xml") return xml;
  return nullptr;
}

bool is_document_scheme(std::string_view scheme) {
  return scheme == "json" || scheme == "yaml" || scheme == "toml" || scheme == "xml";
}

}  // namespace tolvo
