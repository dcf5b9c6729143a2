// Annotations and constraint items, and the provenance timestamps.
#include <gtest/gtest.h>

#include "libs/lusp/annotation.h"
#include "libs/lusp/schema.h"

namespace tolvo::lusp {
namespace {

// A compact picture of an annotation: name, <key>, constraints, |alternatives, :unit, ?prov.
std::string show(const std::optional<Annotation>& a) {
  if (!a) return "none";
  std::string out = a->type_name;
  if (a->map_key) out += "<" + *a->map_key + ">";
  for (const Constraint& c : a->constraints) out += " " + render_constraint(c);
  if (a->unit) out += " :" + *a->unit;
  for (const UnionAlternative& alt : a->alternatives) {
    out += " |" + alt.path;
    for (const Constraint& c : alt.constraints) out += " " + render_constraint(c);
    if (alt.unit) out += " :" + *alt.unit;
  }
  if (a->provenance) out += " ?" + *a->provenance;
  return out;
}

TEST(ParseAnnotation, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"!", "none"},
      {"!:", "none"},
      {"!int ", "none"},
      {"!int re#^a$#", "int /^a$/"},
      {"!int re#^a$# ", "int /^a$/"},
      {"!float:m/s", "float :m/s"},
      {"!:kg?src", " :kg ?src"},
      {"!:kg?src x", "none"},
      {"!map<str>", "map<str>"},
      {"!map<str", "none"},
      {"!map<>", "none"},
      {"!map", "map"},
      {"!std/num/inf", "std/num/inf"},
      {"!int/x", "none"},
      {"!foo/^a$/", "foo /^a$/"},
      {"!float|std/num/inf", "float |std/num/inf"},
      {"!float|int/x", "float |int/x"},
      {"!a|b:m", "a |b :m"},
      {"!a:m|b", "a :m |b"},
      {"!int..num", "none"},
      {"!int(..num)", "int ..num"},
      {"!str(..lex[de])", "str ..lex[de]"},
      {"!str(..lex[de", "none"},
      {"!int(..num [0,9])", "none"},
      {"!int?", "int ?"},
      {"!int?a?b", "int ?a?b"},
      {"!float|std/num/inf(..num)", "float |std/num/inf ..num"},
      {"!float(..num)|std/num/inf", "float ..num |std/num/inf"},
      {"!str(/^[a-z]+$/#[1,8])", "str /^[a-z]+$/ #[1,8]"},
      {"!int[0,9]/^[0-9]+$/", "int [0,9] /^[0-9]+$/"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(show(parse_annotation(text)), want) << text;
}

std::string show_items(std::string_view text) {
  auto items = parse_constraint_items(text);
  if (!items) return "none";
  std::string out;
  for (const ConstraintItem& item : *items) {
    if (!out.empty()) out += " ";
    if (item.kind == ItemKind::Ref) out += "&" + item.name;
    else if (item.kind == ItemKind::Type) out += "!" + show(item.annotation.front());
    else out += render_constraint(item.constraint);
  }
  return out;
}

TEST(ParseConstraintItems, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"/^-?[0-9]+$/ ..num [0,65535]", "/^-?[0-9]+$/ ..num [0,65535]"},
      {"/^x$/ #[1,253]", "/^x$/ #[1,253]"},
      {"{inf,-inf}", "{inf,-inf}"},
      {"", ""},
      {"   ", ""},
      {"&int ..num", "&int ..num"},
      {"& x", "none"},
      {"!b64", "!b64"},
      {"!int?src", "none"},
      {"!float(/a b/) [0,1]", "!float /a b/ [0,1]"},
      {"xre#a#", "none"},
      {"/a/re#b#", "none"},
      {"re#a# /b/", "/a/ /b/"},
      {"re#a/b#", "/a\\/b/"},
      {"[1,2,3]", "none"},
      {"[1, 2]", "none"},
      {"[]", "none"},
      {"{}", "none"},
      {"{a b}", "none"},
      {"/it's/", "none"},
      {"[,]", "[,]"},
      {"{a,,b}", "{a,,b}"},
      {"re~a\\~b~", "none"},
      {"/a/[1,2]", "/a/ [1,2]"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(show_items(text), want) << text;
}

TEST(Timestamps, BasicAndExtendedForms) {
  EXPECT_TRUE(is_utc_timestamp("20260703T210000Z"));
  EXPECT_TRUE(is_utc_timestamp("2026-07-03T21:00:00Z"));
  EXPECT_TRUE(is_utc_timestamp("2026-13-99T99:99:99Z"));
  for (const char* no : {"2026-07-03t21:00:00z", "2026-07-03T21:00:00.5Z", "2026-07-03T21:00:00+00:00"})
    EXPECT_FALSE(is_utc_timestamp(no)) << no;
  EXPECT_EQ(normalize_utc_timestamp("20260703T210000Z"), "2026-07-03T21:00:00Z");
  EXPECT_EQ(normalize_utc_timestamp("2026-07-03T21:00:00Z"), "2026-07-03T21:00:00Z");
  EXPECT_EQ(normalize_utc_timestamp("abc"), "abc");
}

TEST(Provenance, Items) {
  EXPECT_TRUE(is_provenance_text("a;b#x1;c@20240101T000000Z;+12"));
  for (const char* no : {"", "+1", "a;", "a@2024-01-01", "a#"}) EXPECT_FALSE(is_provenance_text(no)) << no;
}

}  // namespace
}  // namespace tolvo::lusp
