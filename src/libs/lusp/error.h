// The one failure type of the lusp library. Its text form starts with a stable code, so callers
// can tell kinds apart without reading the prose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// The kinds found while compiling, resolving, expanding or validating; members 17 to 24 are
// the verdicts of value checks.
enum class AppError : std::uint8_t {
  MetadataWithoutTarget,
  UndefinedReference,
  VariableContext,
  VerbatimContext,
  DelimiterCollision,
  SchemaDuplicateKey,
  SchemaInheritanceCycle,
  SchemaDelegation,
  DelegationSchema,
  SchemaOptionalWithoutDefault,
  SchemaResolution,
  RegistryStrict,
  RequiredFieldSchema,
  DuplicateKeySchema,
  UndefinedFieldStrictSchema,
  ProvenanceSchema,
  FormatKind,
  TypeMismatch,
  UnitConversion,
  ConstraintViolation,
  UniquenessViolation,
  IncompleteMapping,
  ReferentialIntegrity,
  CardinalityViolation,
  CollationUnsupported,
};

// "BOM_ERROR", "INVALID_KEY_ERROR", ...
std::string_view lex_error_code(LexError error);
// "TypeMismatchError", ...; FormatKind shares the lexical code "FORMAT_KIND_ERROR".
std::string_view app_error_code(AppError error);

struct LexErrorAt {
  LexError error = LexError::InvalidKey;
  std::size_t line = 0;  // 1-based; 0 when no line is known
};

struct AppErrorAt {
  AppError error = AppError::SchemaResolution;
  std::size_t line = 0;
  std::string context;  // what failed; often empty
};

// A lexical failure with its line, an application failure with its line and context, or a free
// message shown as it is.
class LuspError {
 public:
  static LuspError lex(LexError error, std::size_t line = 0) { return LuspError(LexErrorAt{error, line}); }
  static LuspError lex(LexErrorAt at) { return LuspError(at); }
  static LuspError app(AppError error, std::size_t line = 0, std::string context = {}) {
    return LuspError(AppErrorAt{error, line, std::move(context)});
  }
  static LuspError other(std::string message) { return LuspError(std::move(message)); }

  // Lex: the code, then " (line N)" when a line is known. App: the code, ": " and the context
  // when there is one, then the line. Other: the message unchanged.
  std::string display() const;

  // The structural form: Lex(LexErrorAt { error: Bom, line: 1 }), App(...), Other("...").
  std::string debug() const;

  std::optional<LexError> lex_kind() const;
  std::optional<AppError> app_kind() const;

 private:
  explicit LuspError(LexErrorAt at) : payload_(at) {}
  explicit LuspError(AppErrorAt at) : payload_(std::move(at)) {}
  explicit LuspError(std::string message) : payload_(std::move(message)) {}
  std::variant<LexErrorAt, AppErrorAt, std::string> payload_;
};

}  // namespace tolvo::lusp
