// What the openers of a text model give back: the model, or why it could not
// be opened.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "open/open_error.h"
#include "text/model/model.h"

namespace tolvo {

using OpenedModel = std::expected<TextModel, OpenError>;

// A failed opening with `message` as its only layer.
inline OpenedModel unopened(std::string message) { return std::unexpected(OpenError(std::move(message))); }

}  // namespace tolvo
