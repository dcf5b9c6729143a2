// Compiling lusp sources to wusp streams, expanding them to musp, loading configurations, and
// the round trip through unbuild.
#include <gtest/gtest.h>

#include <string>

#include "libs/lusp/compiler.h"
#include "libs/lusp/config.h"
#include "libs/lusp/denormalize.h"
#include "libs/lusp/unbuild.h"

namespace tolvo::lusp {
namespace {

// The stream without its header line, or the error's text.
std::string compile(std::string_view text) {
  LuspResolver resolver;
  auto out = compile_lusp_text(text, resolver);
  if (!out) return "error: " + out.error().display();
  return out->substr(7);
}

struct CompileCase {
  const char* source;
  const char* want;
};

class CompileTable : public testing::TestWithParam<CompileCase> {};

TEST_P(CompileTable, Writes) { EXPECT_EQ(compile(GetParam().source), GetParam().want) << GetParam().source; }

INSTANTIATE_TEST_SUITE_P(
    Sources, CompileTable,
    testing::Values(
        CompileCase{"", ""}, CompileCase{".!lusp\n", ""}, CompileCase{".!lusp 1.0\n", ""},
        CompileCase{"x\n.!musp\n", "error: MISSING_OPERATOR_ERROR (line 1)"},
        CompileCase{".!musp\n", "error: FORMAT_KIND_ERROR (line 1)"},
        CompileCase{"a=1\n.!pusp std/x\n", "error: FORMAT_KIND_ERROR (line 2)"},
        CompileCase{".!types std/time\n.!units my/u\n.!registry a=b\n.!registry nothing\n.!types\n",
                    ".!units my/u\n.!registry a=b\n.!registry nothing\n"},
        CompileCase{".!verbatim\nv=$anything\n", ".!verbatim\n!str'::v=$anything\n"},
        CompileCase{"a=1\n.!verbatim\n", "error: VerbatimContextError"},
        CompileCase{".!verbatim x\n", "error: VerbatimContextError"},
        CompileCase{"(/n)\n(/a schema:s)\n()\n(/a schema:s)\n", ".!schema:/n/a s\n"},
        CompileCase{"(/a schema:)\n", "error: SchemaDelegationError"},
        CompileCase{"(/a schema:x|y)\n", "error: SchemaDelegationError"},
        CompileCase{".!units u\n(/a schema:s)\nx=1\n.!ref x\n", ".!units u\n.!schema:/a s\n!str'/a::x=1\n.!ref x\n"},
        CompileCase{"[@row]\na=1\n[@row]\na=2\n[@row]\na=3\n",
                    "!str'/@row/0::a=1\n!str'/@row/1::a=2\n!str'/@row/2::a=3\n"},
        CompileCase{"!int\n\nx=1\n", "error: MetadataWithoutTargetError"},
        CompileCase{"!int\n", "error: MetadataWithoutTargetError"},
        CompileCase{"!int\n?src\nx=1\n", "!int?src'::x=1\n"},
        CompileCase{"?src\n!int?other\nx=1\n", "error: MetadataWithoutTargetError"},
        CompileCase{"?\nx=1\n", "error: invalid provenance annotation: ?"},
        CompileCase{"?a;b#x1;c@20240101T000000Z;+12\nx=1\n", "!str?a;b#x1;c@2024-01-01T00:00:00Z;+12'::x=1\n"},
        CompileCase{"&custom\nx=1\n", "error: SchemaResolutionError"},
        CompileCase{"&int [0,10]\nx=1\n", "!int([0,10])'::x=1\n"},
        CompileCase{"&int ..num\nx=1\n", "error: span constraints are not valid in a data annotation: &int ..num"},
        CompileCase{"x = 1\n", "!str'::x= 1\n"}, CompileCase{"!:kg\nw=5\n", "!:kg'::w=5\n"},
        CompileCase{"!int[0,9]/^[0-9]+$/\nd=5\n", "!int(/^[0-9]+$/[0,9])'::d=5\n"},
        CompileCase{"!str(/a b/)\nd=5\n",
                    "error: an inline constraint with a blank, '\"' or '=' cannot be written in a data point line: "
                    "!str(/a b/)"},
        CompileCase{"?src@20240101T000000Z#p2\nx=1\n", "!str?src@2024-01-01T00:00:00Z#p2'::x=1\n"},
        CompileCase{"!int|str\na=12\n!int|str\nb=abc\n", "!int'::a=12\n!str'::b=abc\n"},
        CompileCase{"!std/net/port|str\np=70000\n", "!str'::p=70000\n"},
        CompileCase{"!int[1,10]|str\nx=50\n", "!str'::x=50\n"},
        CompileCase{"!int[1,10]|float[0,1]\nx=50\n", "error: TypeMismatchError"},
        CompileCase{"!int\nnums/@n;=1;2;3\n", "!int'/nums/@n::0=1\n!int'/nums/@n::1=2\n!int'/nums/@n::2=3\n"},
        CompileCase{".price=5\ncost=$.price\n", "!str'::cost=5\n"},
        CompileCase{".a=x$$y\nv=$.a\n", "!str'::v=x$$y\n"},
        CompileCase{".a=$b\n", "error: field references are not allowed in a variable definition: $b"},
        CompileCase{"v=$.nope\n", "error: UndefinedReferenceError"},
        CompileCase{"@.tags+=red\n@.tags;=green;blue\ncolors/@c+=$@.tags\ncolors/@c+=x\n",
                    "!str'/colors/@c::0=red\n!str'/colors/@c::1=green\n!str'/colors/@c::2=blue\n"
                    "!str'/colors/@c::3=x\n"},
        CompileCase{"/.addr:=city=Oslo|zip=0150\n(/people)\n$/.addr\n",
                    "!str'/people::city=Oslo\n!str'/people::zip=0150\n"},
        CompileCase{"/.addr:=city=Oslo\n$/.addr\n", "error: VariableContextError"},
        CompileCase{"home/@rooms+:=name=kitchen|area=12\n",
                    "!str'/home/@rooms/0::name=kitchen\n!str'/home/@rooms/0::area=12\n"},
        CompileCase{"/cfg:=a=1|@ports;=80;443\n",
                    "!str'/cfg::a=1\n!str'/cfg/@ports::0=80\n!str'/cfg/@ports::1=443\n"},
        CompileCase{"a::@b+=x\n", "error: '::' is not allowed in a path (namespace/array/map-assign) position"},
        CompileCase{"(/n)\nx=$y/\n", "!str'/n::x=$n::y/\n"}, CompileCase{"x=$\n", "error: UndefinedReferenceError"},
        CompileCase{"x=a$$b\n", "!str'::x=a$$b\n"},
        CompileCase{"/r:=k\n", "error: DelimiterCollisionError"}, CompileCase{"/r:=k=a=b\n", "!str'/r::k=a=b\n"},
        CompileCase{"!map<int>\nscores=ann:3;bob:5\n", "!int'/scores::ann=3\n!int'/scores::bob=5\n"},
        CompileCase{"!map<int>\nscores={}\n", ""}, CompileCase{"!map<int>\nscores=:3\n", "error: INVALID_KEY_ERROR (line 2)"},
        CompileCase{"!map:kg\nm=a:1\n", "error: a map annotation admits neither a unit nor inline constraints"},
        CompileCase{".!verbatim\n@.l+=x\n", "error: VerbatimContextError"},
        CompileCase{"\"name\"=x\n", "!str'::name=x\n"}, CompileCase{"\"a b\"=x\n", "!str'::\"a b\"=x\n"},
        CompileCase{"/r:=a b=x\n", "!str'/r::\"a b\"=x\n"},
        CompileCase{"!float:furlong\nx=1\n", "error: unknown unit 'furlong' (not built-in, not defined by any .!units import)"},
        CompileCase{"!float:km\nd=1.5\n", "!float:km'::d=1.5\n"},
        // One place, however it is reached, numbers one sequence: by a section, by an append, by
        // one namespace of two parts or by two nested ones, with quotes or without.
        CompileCase{"(/n)\n[@i]\na=1\n[]\n@i+=x\n()\n(/n/m)\n@j+=y\n()\n(/\"n\")\n(/m)\n@j+=z\n()\n()\n/n/@i+=w\n",
                    "!str'/n/@i/0::a=1\n!str'/n/@i::1=x\n!str'/n/m/@j::0=y\n!str'/n/m/@j::1=z\n!str'/n/@i::2=w\n"},
        // A section inside a section's namespace starts a sequence of its own, and the outer one
        // goes on where it stopped.
        CompileCase{"[@s]\n(/ns)\n[@s]\nv=1\n[]\n()\n[@s]\nv=2\n",
                    "!str'/@s/0/ns/@s/0::v=1\n!str'/@s/1::v=2\n"},
        CompileCase{"(/a)\n(/b)\n()\nx=$c::d\n()\n(/a schema:s)\n()\n(/e)\n(/a schema:s)\n",
                    ".!schema:/a s\n.!schema:/e/a s\n!str'/a::x=$a/c::d\n"}));

std::string denormalize(std::string_view text) {
  auto out = denormalize_stream(text);
  return out ? *out : "error: " + out.error().display();
}

TEST(Denormalize, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {".!wusp\n", ".!musp\n"},
      {".!wusp\n  .!wusp trailing words\r\n", ".!musp\n.!musp\r\n"},
      {".!wuspx\n", "error: FORMAT_KIND_ERROR (line 1)"},
      {".!wusp\n!int'::a=5\n!int'::b=$a+1\n", ".!musp\n!int'::a=5\n!int'::b=5+1\n"},
      {".!wusp\n!str'/n::s=price $$5\n", ".!musp\n!str'/n::s=price $5\n"},
      {".!wusp\n!str'/a/b::x=1\n!str'::y=$a/b::x/\n", ".!musp\n!str'/a/b::x=1\n!str'::y=1/\n"},
      {".!wusp\n!str'::@x=1\n!str'::y=$@x\n", ".!musp\n!str'::@x=1\n!str'::y=1\n"},
      {".!wusp\n!str'::a=1\n!str'::y=$a@x\n", ".!musp\n!str'::a=1\n!str'::y=1@x\n"},
      {".!wusp\n.!verbatim\n!str'::y=$a\n", ".!musp\n!str'::y=$a\n"},
      {".!wusp\n.!verbatim x\n", "error: VerbatimContextError"},
      {".!wusp\n!str'::y=$later\n!str'::later=1\n", "error: UndefinedReferenceError"},
      {".!wusp\n  !:m'::x=1\n  !:m\n", ".!musp\n  !:m'::x=1\n  !float:m\n"},
      {".!wusp\n# it's = fine\n::a=$b\n", ".!musp\n# it's = fine\n::a=$b\n"},
      {".!wusp\n!str'::a=1\n!str'::b=$a", ".!musp\n!str'::a=1\n!str'::b=1"},
      {".!wusp\n!str'::a=$.x\n", "error: unresolved variable in .wusp: $.x"},
      {".!wusp\n!str'::a=$\n", "error: UndefinedReferenceError"},
      // A quoted "=" belongs to the key, so the value after the real "=" is what expands.
      {".!wusp\n!str'::y=2\n!int'/m::\"x=$y\"=1\n", ".!musp\n!str'::y=2\n!int'/m::\"x=$y\"=1\n"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(denormalize(text), want) << text;
}

TEST(Expansion, DoublingIsCappedInCompileAndExpand) {
  std::string source = ".a=xxxxxxxxxxxxxxxx\n";
  for (int i = 0; i < 40; ++i) source += ".a=$.a$.a\n";
  EXPECT_EQ(compile(source), "error: expansion exceeds 268435456 bytes");
  std::string lists = "@.l+=x\n";
  for (int i = 0; i < 40; ++i) lists += "@.l;=$@.l;$@.l\n";
  EXPECT_EQ(compile(lists), "error: expansion exceeds 268435456 bytes");
  std::string stream = ".!wusp\n!str'::a=xxxxxxxxxxxxxxxx\n";
  for (int i = 0; i < 40; ++i) stream += "!str'::a=$a$a\n";
  EXPECT_EQ(denormalize(stream), "error: expansion exceeds 268435456 bytes");
}

TEST(Config, LoadsRegistriesAndCache) {
  auto config = load_lusp_source("(/registries)\ndefault=vendor/types\nacme=../acme\n\"a b\"=x\n\"a\"\"b\"=y\n()\n"
                                 "/cache::dir=.cache\n/registries::acme=/srv/types\n",
                                 "/home/u/proj");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->base_dir.value_or(""), "/home/u/proj");
  EXPECT_EQ(config->cache_dir.value_or(""), "/home/u/proj/.cache");
  EXPECT_EQ(config->registries.at("acme"), "/srv/types");
  EXPECT_EQ(config->registries.at("default"), "vendor/types");
  EXPECT_EQ(config->registries.at("a b"), "x");
  EXPECT_EQ(config->registries.at("a\"b"), "y");
  EXPECT_FALSE(load_lusp_source("/cache::dir=\n", std::nullopt)->cache_dir);
  EXPECT_EQ(load_lusp_source("/cache::dir=/var/c\n", "/b")->cache_dir.value_or(""), "/var/c");
  EXPECT_EQ(load_lusp_source("/cache::dir=.cache\n", std::nullopt)->cache_dir.value_or(""), ".cache");
  EXPECT_TRUE(load_lusp_source("", std::nullopt)->registries.empty());
  EXPECT_EQ(load_lusp_source("x\n", std::nullopt).error().display(), "MISSING_OPERATOR_ERROR (line 1)");
}

// compile, denormalise, unbuild and compile again give the same musp.
TEST(RoundTrip, UnbuildThenCompileGivesTheSameStream) {
  const char* sources[] = {
      "title=Report\n(/meta)\nauthor=Ann\n!int\ncount=5\n()\n",
      "[/@rows]\nname=x\n!int\nn=1\n[/@rows]\nname=y\n!int\nn=2\n[]\n",
      "/tags/@list;=red;green;blue\n!float:km\nd=1.5\n",
      "!int[0,9]/^[0-9]+$/\nd=5\n?src@20240101T000000Z#p1\nv=7\n",
      "/tags/@list::2=red\n",
  };
  for (const char* source : sources) {
    LuspResolver resolver;
    auto first = denormalize_stream(*compile_lusp_text(source, resolver));
    ASSERT_TRUE(first) << source;
    auto lusp = unbuild(*first);
    ASSERT_TRUE(lusp) << source;
    auto again = compile_lusp_text(*lusp, resolver);
    ASSERT_TRUE(again) << *lusp << "\n" << again.error().display();
    auto second = denormalize_stream(*again);
    ASSERT_TRUE(second) << *lusp;
    EXPECT_EQ(*second, *first) << source << "\nvia\n" << *lusp;
  }
}

}  // namespace
}  // namespace tolvo::lusp
