// Type annotations ("!int", "!float:m/s", "!float|std/num/inf", "!map<str>",
// "!str(/^[a-z]+$/#[1,8])", "!:kg") and constraint items (patterns, ranges, enumerations, length
// limits, spans, parent types and references), with the timestamps of provenance texts. Every
// parser answers a record or nothing; the callers word the failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::lusp {

enum class ConstraintForm : unsigned char { Pattern, Range, Enum, Length, Span };

struct Constraint {
  ConstraintForm form = ConstraintForm::Pattern;
  std::string text;                 // a pattern's body, a span's whole text
  std::optional<std::string> lo;    // a range's bounds, absent when empty
  std::optional<std::string> hi;
  std::vector<std::string> members; // an enumeration's members
  std::vector<Constraint> inner;    // a length's one range or enumeration

  static Constraint pattern(std::string body);
  static Constraint span(std::string text);
  static Constraint range(std::optional<std::string> lo, std::optional<std::string> hi);
  static Constraint enumeration(std::vector<std::string> members);
  static Constraint length(Constraint inner);
};

struct UnionAlternative {
  std::string path;
  std::vector<Constraint> constraints;
  std::optional<std::string> unit;
};

struct Annotation {
  std::string type_name;  // empty for a unit-only annotation
  std::vector<UnionAlternative> alternatives;
  std::vector<Constraint> constraints;
  std::optional<std::string> map_key;
  std::optional<std::string> unit;        // as written
  std::optional<std::string> provenance;  // what follows "?", possibly empty
};

enum class ItemKind : unsigned char { Plain, Type, Ref };

struct ConstraintItem {
  ItemKind kind = ItemKind::Plain;
  Constraint constraint;              // Plain
  std::vector<Annotation> annotation; // Type: exactly one
  std::string name;                   // Ref

  static ConstraintItem plain(Constraint c);
  static ConstraintItem type(Annotation a);
  static ConstraintItem ref(std::string name);
};

// The whole text as one annotation.
std::optional<Annotation> parse_annotation(std::string_view text);

// A blank-separated sequence of items; an empty or all-blank text gives an empty list.
std::optional<std::vector<ConstraintItem>> parse_constraint_items(std::string_view text);

// YYYYMMDDTHHMMSSZ or YYYY-MM-DDTHH:MM:SSZ (digit groups not range-checked).
bool is_utc_timestamp(std::string_view text);

// The extended form of a basic-form timestamp; any other text unchanged.
std::string normalize_utc_timestamp(std::string_view text);

// Whether a text is a valid "?" provenance body: source items NAME[@STAMP][#FRAG] separated by
// ";", the last item optionally "+N".
bool is_provenance_text(std::string_view text);

}  // namespace tolvo::lusp
