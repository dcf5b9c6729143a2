#include "libs/lusp/error.h"

#include <array>

namespace tolvo::lusp {
namespace {

constexpr std::array<std::string_view, 12> kLexCodes = {
    "BOM_ERROR",           "INVALID_UTF8_ERROR",        "INVALID_CHARACTER_ERROR", "MISSING_FINAL_EOL_ERROR",
    "INVALID_VERSION_ERROR", "UNSUPPORTED_VERSION_ERROR", "FORMAT_KIND_ERROR",       "EMPTY_KEY_ERROR",
    "MISSING_OPERATOR_ERROR", "INVALID_KEY_ERROR",        "INVALID_DIRECTIVE_ERROR", "INVALID_CONSTRAINT_ERROR",
};

constexpr std::array<std::string_view, 12> kLexNames = {
    "Bom",      "InvalidUtf8",     "InvalidCharacter", "MissingFinalEol", "InvalidVersion",   "UnsupportedVersion",
    "FormatKind", "EmptyKey",      "MissingOperator",  "InvalidKey",      "InvalidDirective", "InvalidConstraint",
};

constexpr std::array<std::string_view, 25> kAppNames = {
    "MetadataWithoutTarget", "UndefinedReference",   "VariableContext",
    "VerbatimContext",       "DelimiterCollision",   "SchemaDuplicateKey",
    "SchemaInheritanceCycle", "SchemaDelegation",    "DelegationSchema",
    "SchemaOptionalWithoutDefault", "SchemaResolution", "RegistryStrict",
    "RequiredFieldSchema",   "DuplicateKeySchema",   "UndefinedFieldStrictSchema",
    "ProvenanceSchema",      "FormatKind",           "TypeMismatch",
    "UnitConversion",        "ConstraintViolation",  "UniquenessViolation",
    "IncompleteMapping",     "ReferentialIntegrity", "CardinalityViolation",
    "CollationUnsupported",
};

constexpr std::array<std::string_view, 25> kAppCodes = {
    "MetadataWithoutTargetError", "UndefinedReferenceError",   "VariableContextError",
    "VerbatimContextError",       "DelimiterCollisionError",   "SchemaDuplicateKeyError",
    "SchemaInheritanceCycleError", "SchemaDelegationError",    "DelegationSchemaError",
    "SchemaOptionalWithoutDefaultError", "SchemaResolutionError", "RegistryStrictError",
    "RequiredFieldSchemaError",   "DuplicateKeySchemaError",   "UndefinedFieldStrictSchemaError",
    "ProvenanceSchemaError",      "FORMAT_KIND_ERROR",         "TypeMismatchError",
    "UnitConversionError",        "ConstraintViolationError",  "UniquenessViolationError",
    "IncompleteMappingError",     "ReferentialIntegrityError", "CardinalityViolationError",
    "CollationUnsupportedError",
};

void append_line(std::string& out, std::size_t line) {
  if (line != 0) out += " (line " + std::to_string(line) + ")";
}

std::string error_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string_view lex_error_code(LexError error) { return kLexCodes[static_cast<std::size_t>(error)]; }
std::string_view app_error_code(AppError error) { return kAppCodes[static_cast<std::size_t>(error)]; }

std::string LuspError::display() const {
  if (const std::string* message = std::get_if<std::string>(&payload_)) return *message;
  if (const AppErrorAt* app = std::get_if<AppErrorAt>(&payload_)) {
    std::string out(app_error_code(app->error));
    if (!app->context.empty()) out += ": " + app->context;
    append_line(out, app->line);
    return out;
  }
  const LexErrorAt& at = std::get<LexErrorAt>(payload_);
  std::string out(lex_error_code(at.error));
  append_line(out, at.line);
  return out;
}

std::string LuspError::debug() const {
  if (const std::string* message = std::get_if<std::string>(&payload_)) return "Other(" + error_quoted(*message) + ")";
  if (const AppErrorAt* app = std::get_if<AppErrorAt>(&payload_)) {
    return "App(AppErrorAt { error: " + std::string(kAppNames[static_cast<std::size_t>(app->error)]) +
           ", line: " + std::to_string(app->line) + ", context: " + error_quoted(app->context) + " })";
  }
  const LexErrorAt& at = std::get<LexErrorAt>(payload_);
  return "Lex(LexErrorAt { error: " + std::string(kLexNames[static_cast<std::size_t>(at.error)]) +
         ", line: " + std::to_string(at.line) + " })";
}

std::optional<LexError> LuspError::lex_kind() const {
  if (const LexErrorAt* at = std::get_if<LexErrorAt>(&payload_)) return at->error;
  return std::nullopt;
}

std::optional<AppError> LuspError::app_kind() const {
  if (const AppErrorAt* at = std::get_if<AppErrorAt>(&payload_)) return at->error;
  return std::nullopt;
}

}  // namespace tolvo::lusp
