// Format names and file extensions: how a text becomes a document.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/adapter.h"
#include "formats/json/reader.h"

namespace tolvo::py {

// Parses the text by the format name; the error text on failure ("parsing
// JSON: ...", "unknown format: ..."). The JSON readers tell `behind` how far
// they have read.
std::expected<std::unique_ptr<Adapter>, std::string> parse_document(std::string_view text, std::string_view format,
                                                                    const json::ReadBehind& behind = {});

// The format that a path's extension names, if any.
std::optional<std::string> infer_format(std::string_view path);

}  // namespace tolvo::py
