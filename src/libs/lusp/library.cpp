#include "libs/lusp/library.h"

#include <set>

#include "libs/lusp/stream.h"

namespace tolvo::lusp {
namespace {

std::unexpected<LuspError> library_refuse(std::string message) { return std::unexpected(LuspError::other(std::move(message))); }

// The first word after the header word, past a version token; the old name when there is none.
void take_name(std::string_view line, std::size_t word_length, std::string& name, bool& named) {
  std::string_view rest = skip_version_token(line.substr(word_length));
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  while (!rest.empty() && space(rest[0])) rest.remove_prefix(1);
  std::size_t end = 0;
  while (end < rest.size() && !space(rest[end])) ++end;
  if (end == 0) return;
  name = std::string(rest.substr(0, end));
  named = true;
}

bool is_unit_library_name(std::string_view name) {
  if (name.size() == 4 && name[0] == '~') {
    for (char c : name.substr(1))
      if (c < 'A' || c > 'Z') return false;
    return true;
  }
  return is_unit_name(name);
}

}  // namespace

std::expected<TypeLibrary, LuspError> parse_type_library(std::string_view text) {
  std::expected<std::vector<LuspLine>, LexErrorAt> lines = read_lusp_stream(text, LexDialect::Pusp);
  if (!lines) return std::unexpected(LuspError::lex(lines.error()));
  TypeLibrary library;
  bool named = false;
  std::vector<ConstraintItem> pending;
  for (const LuspLine& line : *lines) {
    switch (line.kind) {
      case LineKind::Blank:
      case LineKind::Comment:
      case LineKind::Doc: break;
      case LineKind::Decl:
        if (line.text.starts_with(".!pusp")) take_name(line.text, 6, library.name, named);
        break;
      case LineKind::Meta: {
        std::optional<std::vector<ConstraintItem>> items = parse_constraint_items(line.text);
        if (!items) return library_refuse("bad constraint line in .pusp: " + std::string(line.text));
        for (ConstraintItem& item : *items) pending.push_back(std::move(item));
        break;
      }
      case LineKind::Content: {
        if (!line.text.starts_with('&')) return library_refuse("unexpected .pusp content line: " + std::string(line.text));
        std::string name(line.text.substr(1));
        TypeDefinition definition{std::move(pending), std::string(line.value)};
        pending.clear();
        if (!library.types.emplace(name, std::move(definition)).second)
          return library_refuse("duplicate type definition in .pusp: &" + name);
        break;
      }
      default: return library_refuse("unsupported .pusp line: " + line_debug(line));
    }
  }
  if (!pending.empty()) return library_refuse("trailing constraint line(s) in .pusp with no &name= definition");
  if (!named) return std::unexpected(LuspError::lex(LexError::FormatKind, 1));
  return library;
}

std::expected<UnitLibrary, LuspError> parse_unit_library(std::string_view text) {
  std::expected<std::vector<LuspLine>, LexErrorAt> lines = read_lusp_stream(text, LexDialect::Busp);
  if (!lines) return std::unexpected(LuspError::lex(lines.error()));
  UnitLibrary library;
  bool named = false;
  std::optional<DimensionLine> pending;
  std::set<std::string, std::less<>> defined;
  for (const LuspLine& line : *lines) {
    switch (line.kind) {
      case LineKind::Blank:
      case LineKind::Comment:
      case LineKind::Doc: break;
      case LineKind::Decl:
        if (line.text.starts_with(".!busp")) take_name(line.text, 6, library.name, named);
        break;
      case LineKind::Meta: {
        std::optional<DimensionLine> dimension = parse_dimension_line(line.text);
        if (!dimension) return library_refuse("bad definition line in .busp: " + std::string(line.text));
        if (dimension->expr != "$" && !is_known_unit_expr(dimension->expr, defined))
          return library_refuse("unknown unit in .busp dimension: " + dimension->expr);
        pending = std::move(*dimension);
        break;
      }
      case LineKind::Content: {
        if (!line.text.starts_with('&')) return library_refuse("unexpected .busp content line: " + std::string(line.text));
        const std::string name(line.text.substr(1));
        if (!is_unit_library_name(name))
          return library_refuse("invalid unit name in .busp: &" + name + " (unit-name is letters only)");
        UnitDefinition unit;
        if (!line.value.empty()) {
          const std::string target(line.value);
          if (pending)
            return library_refuse("alias &" + name + "=" + target + " is preceded by a dimension line that defines nothing");
          const auto found = library.units.find(target);
          if (found == library.units.end()) return library_refuse("alias &" + name + "=" + target + " has no target");
          unit.expr = found->second.expr;
          unit.factor = found->second.factor;
          unit.reference = found->second.reference;
          unit.alias = target;
        } else {
          if (!pending) return library_refuse("definition &" + name + "= has no dimension line above it");
          unit.expr = std::move(pending->expr);
          unit.factor = std::move(pending->factor);
          unit.reference = std::move(pending->reference);
        }
        pending.reset();
        if (!library.units.emplace(name, std::move(unit)).second)
          return library_refuse("duplicate unit definition in .busp: &" + name);
        defined.insert(name);
        break;
      }
      default: return library_refuse("unsupported .busp line: " + line_debug(line));
    }
  }
  if (pending) return library_refuse("trailing dimension line in .busp with no &name= definition");
  if (!named) return std::unexpected(LuspError::lex(LexError::FormatKind, 1));
  return library;
}

}  // namespace tolvo::lusp
