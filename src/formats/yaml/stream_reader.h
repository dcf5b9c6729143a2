// A YAML text read from libfyaml's events straight into the node arena, without a value tree.
#pragma once

#include <optional>
#include <string_view>

#include "formats/json/document.h"

namespace tolvo::yaml {

// The arena the value tree of `read_yaml` would give, built as the events come. None when the
// text needs the tree: aliases, merge keys, a key given twice in one mapping, several documents,
// or any failure; the tree reader then reads it and gives its answer or its failure.
std::optional<json::JsonDocument> stream_yaml(std::string_view text, bool json2);

}  // namespace tolvo::yaml
