#include "libs/lusp/builder.h"

#include "libs/lusp/annotation.h"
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

bool is_provenance_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!word && (i == 0 || c != '-')) return false;
  }
  return true;
}

std::unexpected<LuspError> bad_identifier(std::string_view label, std::string_view id) {
  return refuse(std::string(label) + " '" + std::string(id) +
                "' is not a valid identifier ([A-Za-z0-9_][A-Za-z0-9_-]*)");
}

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

std::expected<void, LuspError> LuspBuilder::declare_source(std::string_view id, std::string_view description) {
  if (!is_provenance_identifier(id)) return bad_identifier("provenance source id", id);
  if (description.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos)
    return refuse("description of provenance source '" + std::string(id) + "' contains a line break or NUL");
  for (const auto& [declared, text] : sources_)
    if (declared == id) return refuse("provenance source '" + std::string(id) + "' is already declared");
  sources_.emplace_back(std::string(id), std::string(description));
  return {};
}

std::expected<void, LuspError> LuspBuilder::push_point_with(std::string_view namepath, std::string_view type,
                                                            std::optional<std::string_view> unit,
                                                            std::string_view value,
                                                            const PointProvenance* provenance) {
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
  std::string provenance_text;
  if (provenance != nullptr && !provenance->entries.empty()) {
    provenance_text = "?";
    for (std::size_t i = 0; i < provenance->entries.size(); ++i) {
      const ProvenanceRef& entry = provenance->entries[i];
      if (!is_provenance_identifier(entry.source_id)) return bad_identifier("provenance source id", entry.source_id);
      bool declared = false;
      for (const auto& [id, description] : sources_) declared = declared || id == entry.source_id;
      if (!declared)
        return refuse("provenance source '" + entry.source_id + "' is not declared (declare_source first)");
      if (i) provenance_text += ';';
      provenance_text += entry.source_id;
      if (entry.stamp) {
        if (!is_utc_timestamp(*entry.stamp))
          return refuse("provenance instant '" + *entry.stamp + "' is not YYYY-MM-DDTHH:MM:SSZ");
        provenance_text += "@" + normalize_utc_timestamp(*entry.stamp);
      }
      if (entry.point_id) {
        if (!is_provenance_identifier(*entry.point_id)) return bad_identifier("data point identifier", *entry.point_id);
        provenance_text += "#" + *entry.point_id;
      }
    }
    if (provenance->elided != 0) provenance_text += ";+" + std::to_string(provenance->elided);
  } else if (provenance != nullptr && provenance->elided != 0) {
    return refuse("an elision marker (+" + std::to_string(provenance->elided) +
                  ") needs at least one listed provenance entry");
  }
  std::string line = "!" + std::string(type);
  if (unit) line += ":" + std::string(*unit);
  line += provenance_text;
  line += "'" + path + "=" + std::string(value);
  lines_.push_back(std::move(line));
  return {};
}

std::string LuspBuilder::write_header(std::string_view header) const {
  std::string out(header);
  out += '\n';
  for (const std::string& library : types_) out += ".!types " + library + "\n";
  for (const auto& [id, description] : sources_) out += ".?" + id + " " + description + "\n";
  for (const std::string& line : lines_) out += line + "\n";
  return out;
}

std::expected<std::string, LuspError> LuspBuilder::finish() const {
  std::string stream = write_header(".!lusp");
  if (const std::size_t at = stream.find(".!lusp\n"); at != std::string::npos) stream.replace(at, 7, ".!musp\n");
  return unbuild(stream);
}

}  // namespace tolvo::lusp
