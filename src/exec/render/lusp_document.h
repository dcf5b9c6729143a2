// Lusp documents for the lusp closing and built-ins. The lusp writer is a library above the
// executor, so the module installs it when it loads and the executor reaches it only here.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "core/value/value.h"

namespace tolvo {

// The values as one document, or the failure text.
using LuspEmitter = std::expected<std::string, std::string> (*)(std::span<const Value> values);

// Installs the writer for the whole process (a null one uninstalls it).
void set_lusp_emitter(LuspEmitter emitter);

// The document of the values. When it cannot be written the failure is recorded on the run and
// the answer is none: the failure text never becomes a result.
std::optional<std::string> lusp_document(std::span<const Value> values);

}  // namespace tolvo
