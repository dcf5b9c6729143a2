#pragma once

#include <optional>

#include "formats/json/document.h"
#include "formats/json/value_tree.h"

namespace tolvo::json {

// The arena that the JSON reader builds for the equivalent JSON text in the
// same mode; none only when the tree outgrows the arena's 32-bit indexes.
std::optional<JsonDocument> document_from_value(const JsonValue& tree, bool json2);

class DocumentBuilder;
// A scalar of a value tree as the next value of the builder; containers add nothing.
void emit_scalar(DocumentBuilder& b, const JsonValue& v);

}  // namespace tolvo::json
