// The parts of the lusp library that the document writer rests on: content keys, unit
// expressions, the stream builder's checks and the writing back of a canonical stream.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "libs/lusp/builder.h"
#include "libs/lusp/error.h"
#include "libs/lusp/text.h"
#include "libs/lusp/unbuild.h"
#include "libs/lusp/units.h"
#include "support/lusp_read_back.h"

namespace tolvo::lusp {
namespace {

TEST(LuspError, TextForms) {
  EXPECT_EQ(LuspError::lex(LexError::Bom, 1).display(), "BOM_ERROR (line 1)");
  EXPECT_EQ(LuspError::lex(LexError::Bom).display(), "BOM_ERROR");
  EXPECT_EQ(LuspError::lex(LexError::InvalidConstraint, 7).display(), "INVALID_CONSTRAINT_ERROR (line 7)");
  EXPECT_EQ(LuspError::other("a: b\nc").display(), "a: b\nc");
}

TEST(ContentKey, DataTextRules) {
  const std::pair<const char*, bool> cases[] = {
      {"a", true},           {"/a/b::c:", true},     {"a::@tags+", true},   {"a::b+", false},
      {"!int'count", true},  {"'x", false},          {"x'y", false},        {"!x'", true},
      {"a b", false},        {"\"a b\"", true},      {"\"open", false},     {"a:", false},
      {"0", true},           {"01", false},          {"first-name", false}, {"/@results/0::value", true},
      {"/\"a::b\"::c", true}, {"/a//b::c", false},   {"@.x", true},         {"a:::b", false},
      {"/a::@b;", true},     {"/a::b;", false},      {"/a::@b+:", true},    {"\"\"", false},
  };
  for (const auto& [key, ok] : cases) EXPECT_EQ(check_content_key(key).has_value(), ok) << key;
}

TEST(StreamHeader, FindsTheDeclaration) {
  EXPECT_EQ(check_stream_header(".!musp\n", "musp").value_or(0), 1u);
  EXPECT_EQ(check_stream_header("#!run\n  .!musp 1\r\n", "musp").value_or(0), 2u);
  EXPECT_FALSE(check_stream_header(".!muspx\n", "musp"));
  EXPECT_FALSE(check_stream_header(".!wusp\n", "musp"));
  EXPECT_TRUE(is_version_one("1") && is_version_one("01.0.00") && is_version_one("1.0.0"));
  EXPECT_FALSE(is_version_one("1.0.0.0") || is_version_one("2") || is_version_one("1.1") || is_version_one("1.") ||
               is_version_one("") || is_version_one("99999999999999999999"));
}

TEST(UnitText, CanonicalForms) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"", std::nullopt},      {"1", "1"},
      {"m/m", "1"},            {"m*m", "m^2"},
      {"s*m", "m*s"},          {"kg/m/s", "kg/m/s"},
      {"m/s*kg", "kg*m/s"},    {"m*K*A", "A*K*m"},
      {"m^-2", "1/m^2"},       {"m^0", std::nullopt},
      {"m^", std::nullopt},    {"m^+2", std::nullopt},
      {"m2", std::nullopt},    {"m s", std::nullopt},
      {"m.s", std::nullopt},   {"/s", std::nullopt},
      {"m/", std::nullopt},    {"KB", std::nullopt},
      {"Kb", std::nullopt},    {"kB", "kB"},
      {"KiB", "KiB"},          {"kbps", "kb/s"},
      {"kbps*s", "kbps*s"}, {"~EUR", "~EUR"},
      {"~EUR/kg", "~EUR/kg"},  {"~eur", std::nullopt},
      {"~EU", std::nullopt},   {"~EURO", std::nullopt},
      {"~E", std::nullopt},    {"12", std::nullopt},
      {"\xC2\xB5m", "\xC2\xB5m"},  // a non-ASCII character is part of a symbol
      {"m^99999999999999999999", std::nullopt},
      {"m^9223372036854775807*m", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(canonical_unit_text(text), want) << text;
}

TEST(LuspBuilder, TypeLibrariesAreDeclaredOnce) {
  LuspBuilder b;
  EXPECT_TRUE(b.use_types("std/time"));
  EXPECT_TRUE(b.use_types("std/time"));
  EXPECT_EQ(b.write_header(".!lusp"), ".!lusp\n.!types std/time\n");
  EXPECT_EQ(b.use_types("std time").error().display(), "'std time' is not a valid type-library path");
  EXPECT_EQ(b.use_types("").error().display(), "'' is not a valid type-library path");
  EXPECT_EQ(LuspBuilder().write_header(".!lusp"), ".!lusp\n");
  EXPECT_EQ(LuspBuilder().finish().value_or("?"), ".!lusp\n");
}

struct PushCase {
  const char* namepath;
  const char* type;
  std::optional<std::string_view> unit;
  const char* value;
  const char* result;  // the line pushed, or the refusal
};

TEST(LuspBuilder, PushChecksEveryPart) {
  const PushCase cases[] = {
      {"::x", "int", {}, "1", "!int'::x=1"},
      {"/@results/0::value", "float", "s", "1.5", "!float:s'/@results/0::value=1.5"},
      {"x", "str", {}, "v", "namepath 'x' needs exactly one terminal ::field"},
      {"", "str", {}, "v", "namepath '' needs exactly one terminal ::field"},
      {"/a::b::c", "str", {}, "v", "namepath '/a::b::c' needs exactly one terminal ::field"},
      {"a::b", "str", {}, "v", "namepath 'a::b' has a namespace part that does not start with '/'"},
      {"/a b::c", "str", {}, "v", "namepath '/a b::c' is not a valid canonical namepath"},
      {"/a::first-name", "str", {}, "v", "namepath '/a::first-name' is not a valid canonical namepath"},
      {"/a::@b+", "str", {}, "v", "namepath '/a::@b+' ends with an assignment-operator sigil"},
      {"/\"a::b\"::c", "str", {}, "v", "!str'/\"a::b\"::c=v"},
      {"::x", "int|float", {}, "1", "!int|float'::x=1"},
      {"::x", "std/time/datetime", {}, "1", "!std/time/datetime'::x=1"},
      {"::x", "std.time", {}, "1", "type annotation 'std.time' is not a valid type name"},
      {"::x", "", {}, "1", "type annotation '' is not a valid type name"},
      {"::x", "float", "km/h", "1", "!float:km/h'::x=1"},
      {"::x", "float", "kbps", "1", "!float:kbps'::x=1"},
      {"::x", "float", "m2", "1", "'m2' is not a well-formed unit expression"},
      {"::x", "str", {}, "$5", "value for '::x' starts with '$' (reserved); embed it via std/enc"},
      {"::x", "str", {}, "5$", "!str'::x=5$"},
      {"::x", "str", {}, "a\tb", "!str'::x=a\tb"},
      {"::x", "str", {}, "a\nb", "value for '::x' contains a line break or NUL; embed it via std/enc"},
      {"::x", "str", {}, "a\rb", "value for '::x' contains a line break or NUL; embed it via std/enc"},
  };
  for (const PushCase& c : cases) {
    LuspBuilder b;
    auto pushed = b.push_point_with(c.namepath, c.type, c.unit, c.value);
    const std::string got = pushed ? b.write_header(".!musp").substr(7) : pushed.error().display();
    EXPECT_EQ(got, pushed ? std::string(c.result) + "\n" : std::string(c.result)) << c.namepath;
    if (!pushed) {
      EXPECT_EQ(b.write_header(".!musp"), ".!musp\n") << "a refused point adds nothing";
    }
  }
  LuspBuilder nul;
  EXPECT_FALSE(nul.push_point("::x", "str", std::string_view("a\0b", 3)));
}

// The data points of a canonical stream as "namepath=value", without their annotations.
std::vector<std::string> stream_points(std::string_view stream) {
  std::vector<std::string> points;
  for (std::string line : test::split_at(stream, '\n')) {
    if (line.empty() || line.starts_with('.') || line.starts_with('#') || line.find('=') == std::string::npos)
      continue;
    if (line.starts_with('!')) line = line.substr(line.find('\'') + 1);
    points.push_back(line);
  }
  return points;
}

TEST(Unbuild, CompactForms) {
  const std::string long62(62, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {".!musp\n/meta::author=Ann\n/meta::year=2024\n", ".!lusp\n\n/meta:=author=Ann|year=2024\n"},
      {".!musp\n/meta::author=Ann\n\n/meta::year=2024\n", ".!lusp\n\n(/meta)\nauthor=Ann\n\nyear=2024\n()\n"},
      {".!musp\n::title=Report\n", ".!lusp\n\ntitle=Report\n"},
      {".!musp\n!int'/stats::count=5\n", ".!lusp\n\n!int\n/stats::count=5\n"},
      {".!musp\n!str'/a::x=1\n", ".!lusp\n\n/a::x=1\n"},
      {".!musp\n!str?src'/a::x=1\n", ".!lusp\n\n?src\n/a::x=1\n"},
      {".!musp\n/a::v=cost $5\n", ".!lusp\n\n/a::v=cost $$5\n"},
      {".!wusp\n/a::v=cost $5\n", ".!lusp\n\n/a::v=cost $5\n"},
      {".!musp\n/tags/@list::0=red\n/tags/@list::1=green\n/tags/@list::2=blue\n",
       ".!lusp\n\n/tags/@list;=red;green;blue\n"},
      {".!musp\n/tags/@list::0=red\n/tags/@list::1=a;b\n/tags/@list::2=blue\n",
       ".!lusp\n\n/tags/@list+=red\n/tags/@list+=a;b\n/tags/@list+=blue\n"},
      {".!musp\n/@rows/0::name=x\n/@rows/0::size=2\n/@rows/1::name=y\n",
       ".!lusp\n\n/@rows+:=name=x|size=2\n/@rows+:=name=y\n"},
      {".!musp\n/@rows/0::name=" + long62 + "x\n/@rows/0::size=2\n/@rows/1::name=y\n",
       ".!lusp\n\n[/@rows]\nname=" + long62 + "x\nsize=2\n[/@rows]\nname=y\n[]\n"},
      {".!musp\n/@rows/0/deep::a=1\n/@rows/0::b=2\n/@rows/1/deep::a=3\n",
       ".!lusp\n\n[/@rows]\n(/deep)\na=1\n()\nb=2\n[/@rows]\n(/deep)\na=3\n()\n[]\n"},
      {".!musp\n/a/5::x=1\n/a/5::y=2\n", ".!lusp\n\n/a/5::x=1\n/a/5::y=2\n"},
      {".!musp\n/m::a=" + long62 + "|b=1\n", ".!lusp\n\n/m::a=" + long62 + "|b=1\n"},
      {".!musp\n/m::a=" + long62 + "\n/m::b=1\n", ".!lusp\n\n/m:=a=" + long62 + "|b=1\n"},
      {".!musp\n/m::a=" + long62 + "x\n/m::b=1\n", ".!lusp\n\n(/m)\na=" + long62 + "x\nb=1\n()\n"},
      {".!musp\n# note\n/\"a\"::x=1\n", ".!lusp\n\n# note\n/\"a\"::x=1\n"},
      {".!musp\n\n\n::a=1\n\n\n", ".!lusp\n\na=1\n"},
      {"#!run\n.!musp\n::a=1\n", ".!lusp\n\na=1\n"},
      {".!musp 1.0\n.!types   std/time\n::a=1\n", ".!musp\n.!types std/time\n\na=1\n"},
      {".!wusp\n", ".!lusp\n"},
      {".!musp\n/a::b=1\n/c::d=2\n\n(/x)\n", ".!lusp\n\n/a::b=1\n/c::d=2\n\n(/x)\n"},
  };
  for (const auto& [stream, want] : cases) {
    EXPECT_EQ(unbuild(stream).value_or("refused"), want) << stream;
    EXPECT_EQ(test::read_back(want), stream_points(stream)) << want;
  }
  EXPECT_EQ(unbuild(".!pusp std/x\n").error().display(),
            "unbuild expects a canonical .musp or .wusp stream (with its format declaration)");
}

// An element is written without its number only where a reader, counting the unnumbered
// elements of each array from 0, gives it that number; elsewhere its points keep their keys.
TEST(Unbuild, ElementsKeepTheirNumbers) {
  const std::pair<std::string, std::string> cases[] = {
      // The later fields of an element interrupted by another group.
      {".!musp\n/@rows/0::a=x\n/@rows/0/@t::0=p\n/@rows/0::b=y\n/@rows/0::c=z\n",
       ".!lusp\n\n/@rows+:=a=x\n/@rows/0/@t+=p\n/@rows/0::b=y\n/@rows/0::c=z\n"},
      {".!musp\n!int'/@rows/0::a=1\n/@rows/0/@t::0=p\n!int'/@rows/0/deep::b=2\n",
       ".!lusp\n\n[/@rows]\n!int\na=1\n[]\n\n/@rows/0/@t+=p\n!int\n/@rows/0/deep::b=2\n"},
      // The interrupted part and the next element in one group; a blank line between them
      // stays between the two.
      {".!musp\n/@rows/0::a=x\n/@rows/0::\"q\"=p\n/@rows/0::b=y\n/@rows/1::c=z\n",
       ".!lusp\n\n/@rows+:=a=x\n/@rows/0::\"q\"=p\n/@rows/0::b=y\n/@rows+:=c=z\n"},
      {".!musp\n/@rows/0::a=x\n/@rows/0::\"q\"=p\n/@rows/0::b=y\n\n/@rows/1::c=z\n",
       ".!lusp\n\n/@rows+:=a=x\n/@rows/0::\"q\"=p\n/@rows/0::b=y\n\n/@rows+:=c=z\n"},
      {".!musp\n/@rows/0::a=x\n/@rows/0::\"q\"=p\n/@rows/0::b=y\n\n/@rows/0::c=z\n",
       ".!lusp\n\n/@rows+:=a=x\n/@rows/0::\"q\"=p\n/@rows/0::b=y\n\n/@rows/0::c=z\n"},
      // Gaps and elements out of order.
      {".!musp\n/@rows/1::a=x\n", ".!lusp\n\n/@rows/1::a=x\n"},
      {".!musp\n/@rows/0::a=x\n/@rows/2::a=y\n/@rows/3::a=z\n",
       ".!lusp\n\n/@rows+:=a=x\n/@rows/2::a=y\n/@rows/3::a=z\n"},
      {".!musp\n/@rows/1::a=x\n/@rows/0::a=y\n", ".!lusp\n\n/@rows/1::a=x\n/@rows+:=a=y\n"},
      {".!musp\n/@rows/007::a=x\n", ".!lusp\n\n/@rows/007::a=x\n"},
      // Scalar arrays: an item after a gap keeps its number, and only all-counted items make a list.
      {".!musp\n/@r/0/@v::0=a\n/@r/0/@v/1::f=b\n/@r/0/@v::2=c\n/@r/0/@v::3=d\n",
       ".!lusp\n\n/@r/0/@v+=a\n/@r/0/@v/1::f=b\n/@r/0/@v::2=c\n/@r/0/@v::3=d\n"},
      {".!musp\n/l/@v::1=a\n/l/@v::0=b\n/l/@v::1=c\n", ".!lusp\n\n/l/@v::1=a\n/l/@v+=b\n/l/@v+=c\n"},
      {".!musp\n/l/@v::0=a\n\n/l/@v::1=b\n::x=1\n", ".!lusp\n\n/l/@v+=a\n\n/l/@v+=b\n\nx=1\n"},
      // Appends and record elements at one path share their counter.
      {".!musp\n/@a::0=x\n/@a/1::f=y\n/@a::2=z\n/@a::3=w\n", ".!lusp\n\n/@a+=x\n/@a+:=f=y\n/@a;=z;w\n"},
  };
  for (const auto& [stream, want] : cases) {
    EXPECT_EQ(unbuild(stream).value_or("refused"), want) << stream;
    EXPECT_EQ(test::read_back(want), stream_points(stream)) << want;
  }
}

TEST(LuspBuilder, ProvenanceNeedsDeclaredSources) {
  LuspBuilder builder;
  PointProvenance provenance;
  provenance.entries.push_back(ProvenanceRef{"db", "20240101T000000Z", std::nullopt});
  EXPECT_EQ(builder.push_point_with("/@results/0::value", "float", "s", "1.5", &provenance).error().display(),
            "provenance source 'db' is not declared (declare_source first)");
  ASSERT_TRUE(builder.declare_source("db", "https://db.example"));
  EXPECT_EQ(builder.declare_source("-x", "u").error().display(),
            "provenance source id '-x' is not a valid identifier ([A-Za-z0-9_][A-Za-z0-9_-]*)");
  ASSERT_TRUE(builder.push_point_with("/@results/0::value", "float", "s", "1.5", &provenance));
  provenance.entries[0].stamp = "2024-01-01";
  EXPECT_EQ(builder.push_point_with("::x", "str", std::nullopt, "1", &provenance).error().display(),
            "provenance instant '2024-01-01' is not YYYY-MM-DDTHH:MM:SSZ");
  provenance.entries[0].stamp.reset();
  provenance.entries[0].point_id = "p 1";
  EXPECT_EQ(builder.push_point_with("::x", "str", std::nullopt, "1", &provenance).error().display(),
            "data point identifier 'p 1' is not a valid identifier ([A-Za-z0-9_][A-Za-z0-9_-]*)");
  PointProvenance elided_only;
  elided_only.elided = 3;
  EXPECT_EQ(builder.push_point_with("::x", "str", std::nullopt, "1", &elided_only).error().display(),
            "an elision marker (+3) needs at least one listed provenance entry");
  provenance.entries[0].point_id = "p1";
  provenance.elided = 2;
  ASSERT_TRUE(builder.push_point_with("::y", "str", std::nullopt, "2", &provenance));
  EXPECT_EQ(builder.write_header(".!lusp"),
            ".!lusp\n.?db https://db.example\n!float:s?db@2024-01-01T00:00:00Z'/@results/0::value=1.5\n"
            "!str?db#p1;+2'::y=2\n");
}

}  // namespace
}  // namespace tolvo::lusp
