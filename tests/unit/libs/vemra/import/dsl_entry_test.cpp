// Dictionary cards as entries, case tables: head forms and variants, the
// grammar, pronunciation and etymology lines of the head, senses and their
// nesting by margins, subentries and media.
#include "libs/vemra/import/dsl_cases.h"

#include "libs/vemra/import/dsl/entry.h"

namespace tolvo::vemra::test {
namespace {

class Card : public ::testing::TestWithParam<DslCase> {};

TEST_P(Card, BecomesAnEntry) { EXPECT_EQ(dsl_imported(GetParam().input), "dexmira: " + GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    HeadForms, Card,
    ::testing::Values(
        DslCase{dsl_card("{to }go", {"x"}), R"([! <"to go"> P({=*%sort "go"}) [:(1) P("x")]])"},
        DslCase{"colour\ncolor\n\tx\n", R"([! <"colour"> P({=~%spelling "color"}) [:(1) P("x")]])"},
        DslCase{"a{b}\n{c}d\n\tx\n", R"([! <"ab"> P({=*%sort "a"}) P({=~%spelling "cd"}) [:(1) P("x")]])"},
        DslCase{"cat\n", R"([! <"cat">])"}));

INSTANTIATE_TEST_SUITE_P(
    HeadLines, Card,
    ::testing::Values(
        DslCase{dsl_card("dog", {"[t]d\u0252g[/t]", "[p]n[/p]", "[m1]1) собака", "[m1]2) пёс"}),
                "[! <\"dog\"> P({=% \"d\u0252g\"}) P({=& \"n\"}) [:(1) P(\"собака\")] [:(2) P(\"пёс\")]]"},
        DslCase{dsl_card("w", {"[p]этим.[/p] from Latin"}), R"([! <"w"> P({=< "from Latin"})])"},
        DslCase{dsl_card("w", {"[p]n[/p] [p]Etym:[/p] from Latin"}),
                R"([! <"w"> P({=& "n"}) P({=< "from Latin"})])"},
        DslCase{dsl_card("w", {"[p]ЭТИМОЛОГИЯ[/p] x"}), R"([! <"w"> P({=< "x"})])"},
        DslCase{dsl_card("w", {"[p]n[/p] dog"}), R"([! <"w"> P({=& "n"}) P("dog")])"},
        DslCase{dsl_card("w", {"[p]n[/p]", "[p]m[/p], [p]pl[/p]"}),
                R"([! <"w"> P({=& "n"}) P({=& "m" ", " " " "pl"})])"},
        DslCase{dsl_card("w", {"[p]m[/p], [p]pl[/p]"}), R"([! <"w"> P({=& "m"}) P(", " {[ "pl"})])"},
        DslCase{dsl_card("w", {"[t]a[/t], [t]b[/t]"}), R"([! <"w"> P({=% "a" ", " "b"})])"},
        DslCase{dsl_card("w", {"[t]a[/t]", "[p]n[/p] [t]b[/t]"}),
                R"([! <"w"> P({=% "a"}) P({=& "n"}) P({=% "b"})])"},
        DslCase{dsl_card("w", {"[p]n[/p]", "[p]m[/p] [t]b[/t]"}),
                R"([! <"w"> P({=& "n"}) [:(1) P({[ "m"} " " {=% "b"})]])"},
        DslCase{dsl_card("w", {"[t]a[/t]", "[p]n[/p] x"}), R"([! <"w"> P({=% "a"}) P({=& "n"}) P("x")])"},
        DslCase{dsl_card("w", {"[p]n[/p]", "[p]adj[/p] x"}), R"([! <"w"> P({=& "n"}) [:(1) P({[ "adj"} " x")]])"},
        DslCase{dsl_card("w", {"[p]n[/p] [b]x[/b]", "1) y"}),
                R"([! <"w"> P({=& "n"}) P({* "x"}) [:(1) P("y")]])"}));

INSTANTIATE_TEST_SUITE_P(
    Senses, Card,
    ::testing::Values(
        DslCase{dsl_card("w", {"[m1]1) a", "[m2]а) b", "[m2]б) c", "[m1]2) d"}),
                R"([! <"w"> [:(1) P("a") [:(1) P("b")] [:(2) P("c")]] [:(2) P("d")]])"},
        DslCase{dsl_card("w", {"[m1]1) a", "[m1]1) b"}), R"([! <"w"> [:(1) P("a")] [:(2) P("b")]])"},
        DslCase{dsl_card("w", {"1) a", "a) b", "b) c", "2) d"}),
                R"([! <"w"> [:(1) P("a") [:(1) P("b")] [:(2) P("c")]] [:(2) P("d")]])"},
        DslCase{dsl_card("w", {"[m1]1) a", "[m2]1. b", "[m1]2) c"}),
                R"([! <"w"> [:(1) P("a") [:(1) P("b")]] [:(2) P("c")]])"},
        DslCase{dsl_card("w", {"10. x"}), R"([! <"w"> [:(1) P("x")]])"},
        DslCase{dsl_card("w", {"A) x", "a. x", "1)x", "12"}),
                R"([! <"w"> [:(1) P("A) x") P("a. x") P("1)x") P("12")]])"},
        DslCase{dsl_card("w", {"text one", "text two"}), R"([! <"w"> [:(1) P("text one") P("text two")]])"},
        DslCase{dsl_card("w", {"text", "1) sense"}), R"([! <"w"> P("text") [:(1) P("sense")]])"},
        DslCase{dsl_card("w", {"1) [b]x[/b]", "more"}), R"([! <"w"> [:(1) P({* "x"}) P("more")]])"},
        DslCase{dsl_card("w", {"1)", "a) x"}), R"([! <"w"> [:(1) [:(1) P("x")]]])"},
        DslCase{dsl_card("w", {"\u00E9) x"}), R"([! <"w"> [:(1) P("x")]])"}));

INSTANTIATE_TEST_SUITE_P(
    SubentriesAndMedia, Card,
    ::testing::Values(
        DslCase{dsl_card("dog", {"@ hot dog", "a sausage", "@", "more"}),
                R"([! <"dog"> [:(1) P("more")] [! <"hot dog"> [:(1) P("a sausage")]]])"},
        DslCase{dsl_card("dog", {"x", "@ a", "@ b", "y"}),
                R"([! <"dog"> [:(1) P("x")] [! <"a">] [! <"b"> [:(1) P("y")]]])"},
        DslCase{dsl_card("dog", {"[s]dog.wav[/s]"}), R"([! <"dog"> M(dog.wav)])"},
        DslCase{dsl_card("dog", {"1) a [s]x.wav[/s]", "[s]y.jpg[/s]"}), R"([! <"dog"> M(x.wav) M(y.jpg) [:(1) P("a")]])"},
        DslCase{dsl_card("dog", {"[m2]"}), R"([! <"dog">])"}));

struct LabelsCase {
    std::string line;
    std::string expected;
};

class LeadingLabels : public ::testing::TestWithParam<LabelsCase> {};

TEST_P(LeadingLabels, SplitsTheRun) {
    const dsl::DslRefs refs;
    const auto run = dsl::parse_dsl_inline(dsl::DslContext{"", "", refs}, GetParam().line).nodes;
    const auto split = dsl::split_leading_labels(run);
    EXPECT_EQ(split ? dump(split->first) + " | " + dump(split->second) : "none", GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Runs, LeadingLabels,
                         ::testing::Values(LabelsCase{"[p]a[/p] [p]b[/p] rest", R"("a" " " "b" | "rest")"},
                                           LabelsCase{"[p]a[/p]", "none"},
                                           LabelsCase{"[p]a[/p]   ", "none"},
                                           LabelsCase{"x [p]a[/p]", "none"},
                                           LabelsCase{"[p]a[/p] [b]x[/b] ", R"("a" | {* "x"})"},
                                           LabelsCase{"[p]a[/p], [p]b[/p]", R"("a" | ", " {[ "b"})"}));

}  // namespace
}  // namespace tolvo::vemra::test
