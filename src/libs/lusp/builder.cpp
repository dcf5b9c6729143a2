#include "libs/lusp/builder.h"

#include "libs/lusp/text.h"
#include "libs/lusp/unbuild.h"
#include "libs/lusp/units.h"

namespace tolvo::lusp {
namespace {

bool is_library_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
         c == '_';
}

// The number of "::" outside double quotes, and the position just after the last one.
std::pair<std::size_t, std::size_t> field_separators(std::string_view namepath) {
  std::size_t count = 0, after = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < namepath.size(); ++i) {
    if (namepath[i] == '"') {
      if (quoted && i + 1 < namepath.size() && namepath[i + 1] == '"') {
        ++i;
        continue;
      }
      quoted = !quoted;
    } else if (!quoted && namepath[i] == ':' && i + 1 < namepath.size() && namepath[i + 1] == ':') {
      ++count;
      after = i + 2;
      ++i;
    }
  }
  return {count, after};
}

std::unexpected<LuspError> refuse(std::string message) { return std::unexpected(LuspError::other(std::move(message))); }

}  // namespace

std::expected<void, LuspError> LuspBuilder::use_types(std::string_view library) {
  bool valid = !library.empty();
  for (char c : library) valid = valid && is_library_char(c);
  if (!valid) return refuse("'" + std::string(library) + "' is not a valid type-library path");
  for (const std::string& declared : types_)
    if (declared == library) return {};
  types_.emplace_back(library);
  return {};
}

std::expected<void, LuspError> LuspBuilder::push_point_with(std::string_view namepath, std::string_view type,
                                                            std::optional<std::string_view> unit,
                                                            std::string_view value) {
  const std::string path(namepath);
  auto bad_path = [&](std::string_view reason) { return refuse("namepath '" + path + "' " + std::string(reason)); };
  if (!check_content_key("!x'" + path)) return bad_path("is not a valid canonical namepath");
  if (!path.empty() && (path.back() == '+' || path.back() == ':' || path.back() == ';'))
    return bad_path("ends with an assignment-operator sigil");
  const auto [separators, field_start] = field_separators(path);
  if (separators != 1) return bad_path("needs exactly one terminal ::field");
  if (field_start == path.size()) return bad_path("has an empty terminal field");
  if (field_start > 2 && !path.starts_with('/')) return bad_path("has a namespace part that does not start with '/'");
  bool valid_type = !type.empty();
  for (char c : type) valid_type = valid_type && (is_library_char(c) || c == '|');
  if (!valid_type) return refuse("type annotation '" + std::string(type) + "' is not a valid type name");
  if (unit && !canonical_unit_text(*unit))
    return refuse("'" + std::string(*unit) + "' is not a well-formed unit expression");
  if (value.starts_with('$')) return refuse("value for '" + path + "' starts with '$' (reserved); embed it via std/enc");
  if (value.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos)
    return refuse("value for '" + path + "' contains a line break or NUL; embed it via std/enc");
  std::string line = "!" + std::string(type);
  if (unit) line += ":" + std::string(*unit);
  line += "'" + path + "=" + std::string(value);
  lines_.push_back(std::move(line));
  return {};
}

std::string LuspBuilder::write_header(std::string_view header) const {
  std::string out(header);
  out += '\n';
  for (const std::string& library : types_) out += ".!types " + library + "\n";
  for (const std::string& line : lines_) out += line + "\n";
  return out;
}

std::expected<std::string, LuspError> LuspBuilder::finish() const {
  std::string stream = write_header(".!lusp");
  if (const std::size_t at = stream.find(".!lusp\n"); at != std::string::npos) stream.replace(at, 7, ".!musp\n");
  return unbuild(stream);
}

}  // namespace tolvo::lusp
