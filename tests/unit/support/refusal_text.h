#pragma once

// A refusal as the case tables write it: the kind word, the message and the
// hint, without the position (positions have their own tables).

#include <string>

#include "core/syntax/error.h"

namespace tolvo {

inline std::string refusal_text(const TolvoError& e) {
  return std::string(error_kind_word(e.kind)) + ": " + e.message + e.hint.value_or("");
}

}  // namespace tolvo
