// The one failure type of the lusp library. Its text form starts with a stable code, so callers
// can tell kinds apart without reading the prose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tolvo::lusp {

// The lexical kinds; the number of a member is its position.
enum class LexError : std::uint8_t {
  Bom,
  InvalidUtf8,
  InvalidCharacter,
  MissingFinalEol,
  InvalidVersion,
  UnsupportedVersion,
  FormatKind,
  EmptyKey,
  MissingOperator,
  InvalidKey,
  InvalidDirective,
  InvalidConstraint,
};

// "BOM_ERROR", "INVALID_KEY_ERROR", ...
std::string_view lex_error_code(LexError error);

struct LexErrorAt {
  LexError error = LexError::InvalidKey;
  std::size_t line = 0;  // 1-based; 0 when no line is known
};

// A lexical failure with its line, or a free message shown as it is.
class LuspError {
 public:
  static LuspError lex(LexError error, std::size_t line = 0) { return LuspError(LexErrorAt{error, line}); }
  static LuspError other(std::string message) { return LuspError(std::move(message)); }

  // The code, then " (line N)" when a line is known; a message unchanged.
  std::string display() const;

 private:
  explicit LuspError(LexErrorAt at) : payload_(at) {}
  explicit LuspError(std::string message) : payload_(std::move(message)) {}
  std::variant<LexErrorAt, std::string> payload_;
};

}  // namespace tolvo::lusp
