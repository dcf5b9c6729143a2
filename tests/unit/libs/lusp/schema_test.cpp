// Type resolution into canonical annotation texts, and value checks under the ordering spans.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "libs/lusp/schema.h"

namespace tolvo::lusp {
namespace {

std::string resolve(std::string_view name, std::vector<Constraint> inline_constraints = {},
                    LuspResolver* with = nullptr) {
  LuspResolver fallback;
  LuspResolver& resolver = with ? *with : fallback;
  auto text = resolve_schema_type(name, inline_constraints, std::nullopt, resolver, {});
  return text ? *text : "error: " + text.error().display();
}

Constraint length_range(const char* lo, const char* hi) {
  return Constraint::length(Constraint::range(lo ? std::optional<std::string>(lo) : std::nullopt,
                                              hi ? std::optional<std::string>(hi) : std::nullopt));
}

TEST(ResolveSchemaType, CanonicalTexts) {
  EXPECT_EQ(resolve("int"), "int(/^-?[0-9]+$/..num)");
  EXPECT_EQ(resolve("str"), "str");
  EXPECT_EQ(resolve("text", {Constraint::range("a", "b")}), "text([a,b])");
  EXPECT_EQ(resolve("b64", {length_range("1", "10")}), "b64(/^([A-Za-z0-9_-]{4})*([A-Za-z0-9_-]{2,3})?$/#[2,14])");
  EXPECT_TRUE(resolve("b64", {length_range(nullptr, "5")}).ends_with("#[,7])")) << resolve("b64", {length_range(nullptr, "5")});
  EXPECT_TRUE(resolve("b64", {length_range("x", "5")}).ends_with("#[,7])")) << resolve("b64", {length_range("x", "5")});
  EXPECT_TRUE(resolve("b64", {Constraint::length(Constraint::enumeration({"3", "x"}))}).ends_with("#{4,x})")) << resolve("b64", {Constraint::length(Constraint::enumeration({"3", "x"}))});
  EXPECT_TRUE(resolve("std/enc/json", {length_range("3", nullptr)}).ends_with("#[4,])")) << resolve("std/enc/json", {length_range("3", nullptr)});
  EXPECT_EQ(resolve("point"), "error: unresolvable type in schema: !point");
  EXPECT_EQ(resolve("mylib/sub/point"), "error: SchemaResolutionError");
  EXPECT_EQ(resolve("std/net/port"), "std/net/port(/^-?[0-9]+$/..num[0,65535])");
  LuspResolver resolver;
  EXPECT_EQ(resolve_schema_type("int", {}, "km/h", resolver, {}).value_or("error"),
            "int:km/h(/^-?[0-9]+$/..num)");
  EXPECT_EQ(resolve_schema_type("str", {}, "m", resolver, {}).error().display(),
            "unit annotation on a non-numeric union alternative: str:m");
}

TEST(ResolveSchemaType, CyclesEndAtTheDepthLimit) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("lusp-schema-" + std::to_string(::getpid()));
  fs::create_directories(root / "cyc");
  std::ofstream(root / "cyc" / "a.pusp") << ".!pusp cyc/a\n&c\n&b=\n&b\n&c=\n";
  LuspConfig config;
  config.base_dir = root.string();
  config.registries["cyc"] = ".";
  LuspResolver resolver(std::move(config));
  EXPECT_EQ(resolve("cyc/a/b", {}, &resolver), "error: type-definition recursion too deep (cycle?)");
  fs::remove_all(root);
}

TEST(CheckConstraint, Orderings) {
  struct Case {
    const char* span;
    Constraint constraint;
    const char* value;
    bool ok;
  };
  const Case cases[] = {
      {"..num", Constraint::range("1", "10"), "007", true},
      {"..num", Constraint::range("0", "0"), "-0", true},
      {"..num", Constraint::range("1", "1000"), "1e3", true},
      {"..num", Constraint::range("1", "10"), "abc", false},
      {"..num", Constraint::range(std::nullopt, std::nullopt), "abc", true},
      {"..num", Constraint::range("-5", "-1"), "-10", false},
      {"..num", Constraint::range("99999999999999999999", std::nullopt), "100000000000000000000", true},
      {"..ver", Constraint::range("1.9", std::nullopt), "1.10", true},
      {"..ver", Constraint::range(std::nullopt, "1.2.0"), "1.2", true},
      {"..ver", Constraint::range(std::nullopt, "1.9"), "1.a", false},
      {"..time", Constraint::range("2026-07-03T19:00:00Z", "2026-07-03T19:00:00Z"), "2026-07-03T21:00:00+02:00", true},
      {"..lex", Constraint::range("b", std::nullopt), "a", false},
      {"..lex", Constraint::range("a", std::nullopt), "\xC3\xA9", true},
      {"..lex", Constraint::enumeration({}), "", false},
      {"..lex", Constraint::length(Constraint::range("2", "3")), "h\xC3\xA9\xC3\xA9", true},
      {"..lex", Constraint::pattern("("), "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(check_constraint(c.constraint, c.span, c.value).has_value(), c.ok) << c.span << " " << c.value;
  EXPECT_EQ(check_constraint(Constraint::range("a", "b"), "..lex[de]", "a").error(), AppError::CollationUnsupported);
  EXPECT_TRUE(check_constraint(Constraint::range("a", "b"), "..lex[", "a"));
  EXPECT_TRUE(check_constraints({}, "anything"));
}

TEST(SpanTime, Forms) {
  EXPECT_EQ(parse_span_time("1970-01-02")->first, 86400);
  EXPECT_EQ(parse_span_time("12:00:00.5")->second, 500000000u);
  EXPECT_FALSE(parse_span_time("12:00:00Z"));
  EXPECT_FALSE(parse_span_time("2026-13-01"));
  EXPECT_FALSE(parse_span_time("12:00:00."));
  EXPECT_EQ(parse_span_time("2026-07-03 21:00:00-01:30")->first, parse_span_time("2026-07-03T22:30:00Z")->first);
}

}  // namespace
}  // namespace tolvo::lusp
