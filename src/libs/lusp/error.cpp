#include "libs/lusp/error.h"

#include <array>

namespace tolvo::lusp {

std::string_view lex_error_code(LexError error) {
  static constexpr std::array<std::string_view, 12> kCodes = {
      "BOM_ERROR",           "INVALID_UTF8_ERROR",        "INVALID_CHARACTER_ERROR", "MISSING_FINAL_EOL_ERROR",
      "INVALID_VERSION_ERROR", "UNSUPPORTED_VERSION_ERROR", "FORMAT_KIND_ERROR",       "EMPTY_KEY_ERROR",
      "MISSING_OPERATOR_ERROR", "INVALID_KEY_ERROR",        "INVALID_DIRECTIVE_ERROR", "INVALID_CONSTRAINT_ERROR",
  };
  return kCodes[static_cast<std::size_t>(error)];
}

std::string LuspError::display() const {
  if (const std::string* message = std::get_if<std::string>(&payload_)) return *message;
  const LexErrorAt& at = std::get<LexErrorAt>(payload_);
  std::string out(lex_error_code(at.error));
  if (at.line != 0) out += " (line " + std::to_string(at.line) + ")";
  return out;
}

}  // namespace tolvo::lusp
