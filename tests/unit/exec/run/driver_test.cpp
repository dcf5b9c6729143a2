// Queries run end to end through preparation, the per-query driver and the stage dispatcher over
// JSON documents. Each case reads as the lines a run returns: a node as its pointer, a value as
// its text form, a failure as its error display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/value/text.h"
#include "exec/stages/command_bodies.h"
#include "exec/stages/dispatch.h"
#include "exec/run/driver.h"
#include "exec/run/macro_expansion.h"
#include "exec/run/query_run.h"
#include "formats/json/adapter.h"
#include "support/query_lines.h"

namespace tolvo {
namespace {

constexpr const char* kShop = R"({"store": {"book": [{"title": "A", "price": 8, "tags": ["x", "y"]},
                                                     {"title": "B", "price": 12, "tags": ["y"]},
                                                     {"title": "C", "price": 15}],
                                            "bicycle": {"color": "red", "price": 20}}})";

constexpr const char* kStaff = R"({"people": [{"name": "ann", "dept": "d1"}, {"name": "bob", "dept": "d2"},
                                              {"name": "cy", "dept": "d1"}],
                                   "depts": [{"id": "d1", "title": "Sales"}, {"id": "d3", "title": "Ops"}]})";

constexpr const char* kOrders = R"({"orders": [{"c": 1}, {"c": 2}, {"c": 1}, {"c": 5}],
                                    "cust": [{"id": 1, "n": "x"}, {"id": 2, "n": "y"}, {"id": 1, "n": "z"}]})";

struct DriverCase {
    const char* query;
    const char* input;
    std::vector<std::string> lines;
};

class Driver : public ::testing::TestWithParam<DriverCase> {};

TEST_P(Driver, RendersTheResultLines) {
    const DriverCase& c = GetParam();
    EXPECT_EQ(run_lines(c.query, c.input), c.lines) << c.query;
}

INSTANTIATE_TEST_SUITE_P(
    Navigation, Driver,
    ::testing::Values(
        DriverCase{"/store/book/*", kShop, {"/store/book/0", "/store/book/1", "/store/book/2"}},
        DriverCase{"/store/book/*[::price > 10]", kShop, {"/store/book/1", "/store/book/2"}},
        DriverCase{"/store/book/*::title", kShop, {"A", "B", "C"}},
        DriverCase{"/store/book/*::color", kShop, {"", "", ""}},
        DriverCase{"/nothing/*", kShop, {}},
        DriverCase{"/store/book/* | [::price > 10]", kShop, {"/store/book/1", "/store/book/2"}},
        DriverCase{"/store/book/*::price | [$_ >= 12]", kShop, {"12", "15"}},
        DriverCase{"/store/book/* | [$ord > 1]", kShop, {"/store/book/1", "/store/book/2"}},
        DriverCase{"/store | /book/*::title", kShop, {"A", "B", "C"}},
        DriverCase{"/store/book/* | \\*", kShop, {"/store/book"}},
        DriverCase{"/store/book/* | ^/store", kShop, {"/store"}},
        DriverCase{"/store/* | ::price", kShop, {"", "20"}},
        DriverCase{"/store/book/0::tags | ...", kShop, {"x", "y"}},
        DriverCase{"/store/book/0 | (/tags/*::)", kShop, {"x", "y"}},
        DriverCase{"/store/book/0::tags $| [$_ = \"x\"]", kShop, {"@(\"x\")"}},
        DriverCase{"/store/book/0::title $| [$_ = \"x\"]", kShop, {"@()"}},
        DriverCase{"/store/book/* @| [2]", kShop, {"/store/book/1"}},
        DriverCase{"/store/book/*::price | (@*)", kShop, {"@(8; 12; 15)", "@(8; 12; 15)", "@(8; 12; 15)"}}));

INSTANTIATE_TEST_SUITE_P(
    Commands, Driver,
    ::testing::Values(
        DriverCase{"/store/book/* @| count", kShop, {"3"}},
        DriverCase{"/nothing @| count", kShop, {"0"}},
        DriverCase{"/store/book/*::tags | count", kShop, {"2", "1", "1"}},
        DriverCase{"/store/book/*::title @| json", kShop, {"[\"A\", \"B\", \"C\"]"}},
        DriverCase{"/store/book/*::title @| jsonl", kShop, {"\"A\"\n\"B\"\n\"C\""}},
        DriverCase{"/store/book/*::price | json", kShop, {"8", "12", "15"}},
        DriverCase{"/store/book/*::color | default(\"none\")", kShop, {"none", "none", "none"}},
        DriverCase{"/store/book/*::price | default(0)", kShop, {"8", "12", "15"}},
        DriverCase{"/store/book/* | link", kShop, {"", "", ""}},
        DriverCase{"/store/book/1 | json", kShop, {R"({"title": "B", "price": 12, "tags": ["y"]})"}},
        DriverCase{"/store/book/*::title | lower", kShop, {"a", "b", "c"}},
        DriverCase{"/store/book/*::title | substr(0)", kShop,
                   {"error: refused: substr(0): positions are 1-based — 1 is the first character, -1 the last"}},
        DriverCase{"/store @| encoding(\"utf-8\")", kShop,
                   {"error: refused: the encoding command stands last: '… @| csv @| encoding(windows-1251)'; the "
                    "tool that prints the output applies it"}},
        DriverCase{"/store/book/*[::price > 100] @| count", kShop, {"0"}},
        DriverCase{"/store/book/*/title @| pairs", kShop,
                   {"error: refused: 'pairs' combines values, and these nodes have none to tell them apart (a node "
                    "stands by its name): project a value first — '| ::title @| pairs'"}},
        DriverCase{"/store/book/*::title | substr(0) | .x @| count", kShop,
                   {"error: refused: substr(0): positions are 1-based — 1 is the first character, -1 the last"}}));

INSTANTIATE_TEST_SUITE_P(
    Correlation, Driver,
    ::testing::Values(
        DriverCase{"/people/* <=> /depts/*[::id = _::dept]", kStaff, {"/people/0", "/people/2"}},
        DriverCase{"/people/* <=>? /depts/*[::id = _::dept]", kStaff, {"/people/0", "/people/1", "/people/2"}},
        DriverCase{"/people/* <=> /depts/*[::id = _::dept] | $$1::title", kStaff, {"Sales", "Sales"}},
        DriverCase{"/people/*::name <=> /depts/*[::id = _::dept] @| count", kStaff, {"2"}},
        DriverCase{"/people/* <=> /nowhere/*[::id = _::dept]", kStaff, {}},
        DriverCase{"/people/* <=>? /depts/*[::id = _::dept] | $$1::title", kStaff, {"Sales", "", "Sales"}},
        DriverCase{"/people/* | [::name != \"ann\"] <=> /depts/*[::id = _::dept]", kStaff, {"/people/2"}},
        DriverCase{"/orders/* <=> /cust/*[::id = _::c] | $$1::n", kOrders, {"x", "y", "x"}},
        DriverCase{"/orders/* <=> /cust/*[_::c = ::id] | $$1::n", kOrders, {"x", "y", "x"}},
        DriverCase{"/orders/* <=> /cust/*[::n != \"x\" && ::id = _::c] | $$1::n", kOrders, {"z", "y", "z"}},
        DriverCase{"/orders/* <=>? /cust/*[::id = _::c] | $$1::n", kOrders, {"x", "y", "x", ""}}));

INSTANTIATE_TEST_SUITE_P(
    Macros, Driver,
    ::testing::Values(
        DriverCase{"macro &first: ^ | \"/store/book/0\"; &first", kShop, {"/store/book/0"}},
        DriverCase{"macro &at($i): ^ | \"/store/book/${$i}\"; &at(2)::title", kShop, {"C"}},
        DriverCase{"macro &last!: ^/data/store/book/* @| count | \"/store/book/${$_ - 1}\"; &last!", kShop,
                   {"/store/book/2"}},
        DriverCase{"macro &s: ^ | \"/x\" | sh(\"ls\"); /store | &s", kShop,
                   {"error: not yet supported: the sh(...) command runs external commands; from Python no call allows them, so sh(...) cannot run here"}},
        DriverCase{"macro &m: /store; &m", kShop, {"error: expansion error: macro '&m' expanded to nothing"}},
        DriverCase{"macro &m!: /data/store; &m!", kShop,
                   {"error: parse error: macro '&m' must produce query text; its body returned nodes (project or "
                    "interpolate) (at character 27)"}},
        DriverCase{"macro &at($i; @r): ^ | \"/store/book/${$i}\"; &at(1)::title", kShop, {"B"}},
        DriverCase{"macro &at($i; @r): ^ | \"/store/book/${$i}\"; &at(2; 0; 1)::title", kShop, {"C"}},
        DriverCase{"macro &m($a; $b): ^ | \"/x\"; &m(1)", kShop,
                   {"error: parse error: macro '&m' takes 2 argument(s), got 1 (at character 33)"}},
        // Texts are joined by one blank; only texts that all begin like a branch are refused at a
        // path's place, and a value that is no text stands by its display.
        DriverCase{"macro &m: ^ | @(\" /store/book/*\"; \"@| count\") | ...; &m", kShop, {"3"}},
        DriverCase{"macro &m: ^ | @(\"/store\"; \"/x\") | ...; &m", kShop,
                   {"error: expansion error: macro '&m' expanded to 2 branch-shaped values; space-joined they would "
                    "read as one path \u2014 join them into a union (@| join(' || ')) or emit a single group"}},
        DriverCase{"macro &m: ^ | @(\"/store\"; \"/x\") | ...; /store | &m", kShop,
                   {"error: parse error: macro '&m' expanded to a query fragment ('/store /x'); invoke it at path "
                    "position \u2014 or have the body emit a leading '| ' to splice as pipeline commands (at "
                    "character 50)"}},
        DriverCase{"macro &p: ^ | (12 + 0); /store/book/*[::price = &p]::title", kShop, {"B"}},
        DriverCase{"macro &m: ^/nothing::n; /store | &m", kShop, {"error: expansion error: macro '&m' expanded to nothing"}},
        DriverCase{"macro &m: ^ | \"\"; /store | &m", kShop, {"error: expansion error: macro '&m' expanded to nothing"}},
        DriverCase{"macro &m: ^ | ::missing; /store | &m", kShop,
                   {"error: expansion error: macro '&m' expanded to nothing"}},
        // A failure of the body's run is the answer, unchanged.
        DriverCase{"macro &m: ^ | substr(0); /store | &m", kShop,
                   {"error: refused: substr(0): positions are 1-based — 1 is the first character, -1 the last"}}));

TEST(Driver, StagesAreNumberedAcrossTheJoin) {
    auto parsed = parse_json(kStaff);
    ASSERT_TRUE(parsed);
    const NodeId people = parsed->children_named(0, "people").at(0);
    const NodeId cy = parsed->children_named(people, "2").at(0);
    EXPECT_EQ(final_provenance("/people/* | [::name != \"ann\"] <=> /depts/*[::id = _::dept] | ::name", kStaff),
              (std::vector<std::vector<ProvenanceEntry>>{{{cy, 2}}}));
    EXPECT_EQ(final_provenance("/people/*::name @| count", kStaff).at(0).size(), 3u);
    EXPECT_EQ(final_provenance("/people/*::name @| count", kStaff).at(0).at(0).ordinal, 0u);
}

TEST(Driver, ShellNeedsTheExplicitPermission) {
    EXPECT_EQ(run_lines("/store/book/*::title | sh(\"tr A-Z a-z\")", kShop),
              std::vector<std::string>{"error: not yet supported: the sh(...) command runs external commands; from "
                                       "Python no call allows them, so sh(...) cannot run here"});
}

TEST(Driver, AMountedShellEnvironmentDoesNotGrantSh) {
    RunOptions options;
    options.environments.push_back(EnvironmentRecord{"s", "", true});
    EXPECT_EQ(run_lines("/store/book/*::title | sh(\"cat\")", kShop, options),
              std::vector<std::string>{"error: refused: the sh(...) command runs external commands; from Python no "
                                       "call allows them, so sh(...) cannot run here"});
}

RunOptions shell_allowed_options() {
    RunOptions options;
    options.allow_shell = true;
    return options;
}

TEST(Driver, ShellFiltersTopicsThroughStandardInput) {
    const RunOptions options = shell_allowed_options();
    EXPECT_EQ(run_lines("/store/book/*::title | sh(\"tr A-Z a-z\")", kShop, options),
              (std::vector<std::string>{"a", "b", "c"}));
    // grep exits 1 when nothing matches: the capsa keeps a Null topic and the run does not fail.
    EXPECT_EQ(run_lines("/store/book/*::title | sh(\"grep B\")", kShop, options),
              (std::vector<std::string>{"", "B", ""}));
    EXPECT_EQ(run_lines("/store/book/*::title | sh(\"\")", kShop, options), (std::vector<std::string>{"", "", ""}));
}

TEST(Driver, ShellNeverSplicesValuesIntoTheScript) {
    const RunOptions options = shell_allowed_options();
    constexpr const char* kHostile = R"json({"a": {"t": "x; echo spliced $(echo too)"}})json";
    EXPECT_EQ(run_lines("/a::t | `printf '<%s>' ${$_}`", kHostile, options),
              (std::vector<std::string>{"<x; echo spliced $(echo too)>"}));
    EXPECT_EQ(run_lines("/a | sh(::t)", kHostile, options),
              (std::vector<std::string>{"error: refused: sh(...) runs the command text written in the query, never a "
                                        "value: pass values as further arguments (read as \"$1\", \"$2\", …) or on "
                                        "standard input"}));
}

TEST(Driver, ShellThatCannotStartFailsTheRunNamingIt) {
    const char* saved = std::getenv("PATH");
    const std::string path = saved ? saved : "";
    setenv("PATH", "/nonexistent-directory", 1);
    const std::vector<std::string> lines =
        run_lines("/store/book/*::title | sh(\"cat\")", kShop, shell_allowed_options());
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("error: refused: sh(...): cannot start 'sh': ", 0), 0u) << lines[0];
}

}  // namespace
}  // namespace tolvo
