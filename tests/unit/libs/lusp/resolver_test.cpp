// Type and unit libraries: the two readers, the standard libraries and the resolver that finds
// library files through registries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include <unistd.h>

#include "libs/lusp/library.h"
#include "libs/lusp/resolver.h"
#include "libs/lusp/schema.h"

namespace tolvo::lusp {
namespace {

namespace fs = std::filesystem;

std::string type_error(std::string_view text) {
  auto library = parse_type_library(text);
  return library ? "ok" : library.error().display();
}

std::string unit_error(std::string_view text) {
  auto library = parse_unit_library(text);
  return library ? "ok" : library.error().display();
}

TEST(TypeLibrary, Reading) {
  auto core = parse_type_library(".!pusp std/core\n/^-?[0-9]+$/ ..num\n&int=\n");
  ASSERT_TRUE(core);
  EXPECT_EQ(core->name, "std/core");
  ASSERT_EQ(core->types.at("int").constraints.size(), 2u);
  EXPECT_EQ(core->types.at("int").constraints[1].constraint.text, "..num");
  auto spread = parse_type_library(".!pusp x\n/a/\n\n# note\n[0,1] !int\n&t=\n&u=\n");
  ASSERT_TRUE(spread);
  EXPECT_EQ(spread->types.at("t").constraints.size(), 3u);
  EXPECT_TRUE(spread->types.at("u").constraints.empty());
  EXPECT_EQ(parse_type_library(".!pusp 1 std/x\n.!pusp\n&a=\n")->name, "std/x");
  EXPECT_EQ(parse_type_library(".!pusp a\n.!pusp b\n&a=\n")->name, "b");
  const std::pair<const char*, const char*> errors[] = {
      {".!pusp x\n&a=\n/x/\n", "trailing constraint line(s) in .pusp with no &name= definition"},
      {"", "FORMAT_KIND_ERROR (line 1)"},
      {"&a=\n", "FORMAT_KIND_ERROR (line 1)"},
      {".!pusp 2 std/x\n", "UNSUPPORTED_VERSION_ERROR (line 1)"},
      {".!pusp x\n&port=\n&port=\n", "duplicate type definition in .pusp: &port"},
      {".!pusp x\n!int [0,9]\n&a=\n", "INVALID_CONSTRAINT_ERROR (line 2)"},
      {".!pusp x\n[]\n", "unsupported .pusp line: SectionClose"},
      {".!pusp x\na=1\n", "unexpected .pusp content line: a"},
  };
  for (const auto& [text, want] : errors) EXPECT_EQ(type_error(text), want) << text;
}

TEST(UnitLibrary, Reading) {
  auto units = parse_unit_library(".!busp my/units\nm 1000\n&km=\n&kilometre=km\n$\n&~EUR=\n$ @x\n&~USD=\n");
  ASSERT_TRUE(units);
  EXPECT_EQ(units->name, "my/units");
  EXPECT_EQ(units->units.at("km").factor.value_or(""), "1000");
  EXPECT_EQ(units->units.at("kilometre").alias.value_or(""), "km");
  EXPECT_EQ(units->units.at("kilometre").expr, "m");
  EXPECT_EQ(units->units.at("~USD").reference.value_or(""), "x");
  auto twice = parse_unit_library(".!busp u\nm 1\ns 2\n&x=\n");
  EXPECT_EQ(twice->units.at("x").expr, "s");
  const std::pair<const char*, const char*> errors[] = {
      {".!busp u\nm -5\n", "bad definition line in .busp: m -5"},
      {".!busp u\n&m2=\n", "invalid unit name in .busp: &m2 (unit-name is letters only)"},
      {".!busp u\n&km_h=\n", "invalid unit name in .busp: &km_h (unit-name is letters only)"},
      {".!busp u\n&x=nope\n", "alias &x=nope has no target"},
      {".!busp u\nm 1\n&km=\nm 2\n&x=km\n", "alias &x=km is preceded by a dimension line that defines nothing"},
      {".!busp u\nfurlong 220\n", "unknown unit in .busp dimension: furlong"},
      {".!busp u\n&x=\n", "definition &x= has no dimension line above it"},
      {".!busp u\nm 1\n", "trailing dimension line in .busp with no &name= definition"},
      {".!busp u\n~eur=\n", "INVALID_KEY_ERROR (line 2)"},
  };
  for (const auto& [text, want] : errors) EXPECT_EQ(unit_error(text), want) << text;
  EXPECT_EQ(unit_error(".!busp u\nm 220\n&furlong=\nfurlong 8\n&mile=\n"), "ok");
}

TEST(StandardLibraries, AllParse) {
  for (const char* path : {"std/core", "std/enc", "std/net", "std/num", "std/math", "std/time"}) {
    const TypeLibrary* library = embedded_std_schema(path);
    ASSERT_NE(library, nullptr) << path;
    EXPECT_EQ(library->name, path);
  }
  EXPECT_EQ(embedded_std_schema("std/time/"), nullptr);
  EXPECT_EQ(embedded_std_schema("Std/time"), nullptr);
  EXPECT_EQ(embedded_std_schema("std/times"), nullptr);
  EXPECT_EQ(embedded_std_schema("std/net")->types.size(), 5u);
  EXPECT_EQ(embedded_std_schema("std/time")->types.size(), 4u);
}

TEST(StandardLibraries, PatternsCheckValues) {
  LuspResolver resolver;
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"std/net/uri", "https://example.org/a?b#c", true}, {"std/net/uri", "not a uri", false},
      {"std/net/url", "mailto:a@b", false},              {"std/net/email", "a.b@example.org", true},
      {"std/net/hostname", "a-b.example", true},         {"std/net/hostname", "-a.example", false},
      {"std/net/port", "443", true},                     {"std/net/port", "70000", false},
      {"std/time/datetime", "2026-07-03T21:00:00Z", true}, {"std/time/date", "2026-07-03T21", false},
      {"std/math/complex", "1.5-2i", true},              {"b64", "abc", true},
      {"b64", "a", false},                               {"std/num/inf", "-inf", true},
  };
  for (const auto& [type, value, ok] : cases) {
    auto resolved = resolve_schema_type_parts(type, {}, std::nullopt, resolver, {});
    ASSERT_TRUE(resolved) << type;
    EXPECT_EQ(check_constraint_list(resolved->constraints, value), ok) << type << " " << value;
  }
}

class ResolverFiles : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("lusp-resolver-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "proj" / "types" / "acme");
    fs::create_directories(root_ / "outside" / "acme");
    write(root_ / "proj" / "types" / "acme" / "geo.pusp", ".!pusp acme/geo\n/^[0-9]+$/ ..num\n&lat=\n");
    write(root_ / "proj" / "types" / "acme" / "other.pusp", ".!pusp acme/else\n&x=\n");
    write(root_ / "outside" / "acme" / "geo.pusp", ".!pusp acme/geo\n&lat=\n");
    write(root_ / "proj" / "types" / "acme" / "u.busp", ".!busp acme/u\nm 1\n&a=\n&b=a\n&c=b\n");
  }
  void TearDown() override { fs::remove_all(root_); }

  static void write(const fs::path& file, std::string_view text) { std::ofstream(file) << text; }

  LuspResolver resolver_with(std::map<std::string, std::string, std::less<>> registries) {
    LuspConfig config;
    config.base_dir = (root_ / "proj").string();
    config.registries = std::move(registries);
    return LuspResolver(std::move(config));
  }

  fs::path root_;
};

TEST_F(ResolverFiles, FindsLibrariesThroughRegistries) {
  LuspResolver resolver = resolver_with({{"acme", "types"}});
  EXPECT_TRUE(resolver.library_defines("acme/geo", "lat", {}).value_or(false));
  EXPECT_EQ(resolver.qualify_type_name("lat", {"std/time", "acme/geo"}, {}).value_or("error"), "acme/geo/lat");
  EXPECT_EQ(resolver.qualify_type_name("int", {}, {}).value_or("error"), "int");
  EXPECT_EQ(resolver.load_type_library("acme/other", {}).error().display(), "SchemaResolutionError");
  EXPECT_EQ(resolver.load_type_library("1abc/x", {}).error().display(), "SchemaResolutionError");
  EXPECT_EQ(resolver.lookup_type("acme/geo", "nope", {}).error().display(), "SchemaResolutionError");
  auto aliases = resolver.resolve_unit_aliases("acme/u", {});
  ASSERT_TRUE(aliases);
  EXPECT_EQ(aliases->at("c"), "a");
  EXPECT_EQ(aliases->at("b"), "a");
}

TEST_F(ResolverFiles, NoLocationAndRemoteLocationsAreRefused) {
  LuspResolver none = resolver_with({});
  EXPECT_EQ(none.load_type_library("acme/geo", {}).error().display(), "SchemaResolutionError");
  LuspResolver remote = resolver_with({{"default", "https://example.org"}});
  EXPECT_EQ(remote.load_type_library("acme/geo", {}).error().display(), "SchemaResolutionError");
  EXPECT_EQ(registry_location(remote.config(), "zzz").value_or(""), "https://example.org");
}

TEST_F(ResolverFiles, TextRegistriesStayInsideTheSourceDirectory) {
  LuspResolver resolver = resolver_with({});
  const RegistryPairs inside = {{"acme", "types"}};
  EXPECT_TRUE(resolver.load_type_library("acme/geo", inside));
  for (const std::string& location :
       {std::string("../outside"), (root_ / "outside").string(), std::string("types/../../outside")}) {
    LuspResolver fresh = resolver_with({});
    EXPECT_EQ(fresh.load_type_library("acme/geo", {{"acme", location}}).error().display(), "SchemaResolutionError")
        << location;
  }
  // A link inside the directory that leads out of it is refused as well.
  fs::create_directory_symlink(root_ / "outside", root_ / "proj" / "escape");
  LuspResolver linked = resolver_with({});
  EXPECT_EQ(linked.load_type_library("acme/geo", {{"acme", "escape"}}).error().display(), "SchemaResolutionError");
  // The directory's own configuration may name any location.
  LuspResolver configured = resolver_with({{"acme", (root_ / "outside").string()}});
  EXPECT_TRUE(configured.load_type_library("acme/geo", {}));
}

}  // namespace
}  // namespace tolvo::lusp
