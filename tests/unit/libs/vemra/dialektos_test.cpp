// Dialektos definition files and glossa packs: every line form, every error
// with its line, and the lookups over a compiled dialektos.
#include <gtest/gtest.h>

#include <string>

#include "libs/vemra/dialektos/definition.h"
#include "libs/vemra/dialektos/resolve.h"

namespace tolvo::vemra {
namespace {

std::expected<Dialektos, VemraError> parse(std::string_view text, const DialektosSource& source) {
    std::vector<std::string> chain{"t"};
    return parse_dialektos_definition(text, "t.dia", "t", source, chain);
}

std::expected<Dialektos, VemraError> parse(std::string_view text) { return parse(text, MemorySource{}); }

std::string outcome(const std::expected<Dialektos, VemraError>& r) {
    return r ? std::string("ok") : vemra_error_display(r.error());
}

struct ErrorCase {
    std::string text;
    std::string display;
};

class DefinitionErrors : public ::testing::TestWithParam<ErrorCase> {};
TEST_P(DefinitionErrors, ReportLineAndText) { EXPECT_EQ(outcome(parse(GetParam().text)), GetParam().display); }

const std::string H = "@@@!vemra\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, DefinitionErrors,
    ::testing::Values(
        ErrorCase{"", "t.dia:1:1: missing dialektos declaration on the first content line"},
        ErrorCase{"#!/bin/x\n", "t.dia:2:1: missing dialektos declaration on the first content line"},
        ErrorCase{"hello\n", "t.dia:1:1: missing dialektos declaration on the first content line"},
        ErrorCase{"\xEF\xBB\xBF@@@!vemra\n", "t.dia:1:1: missing dialektos declaration on the first content line"},
        ErrorCase{"@@@!koine\n",
                  "t.dia:1:1: invalid dialektos definition: definition files must declare the `vemra` "
                  "meta-dialektos, found `koine`"},
        ErrorCase{H + "text\n", "t.dia:2:1: invalid dialektos definition: unexpected line: `text`"},
        ErrorCase{"\\\\\\!vemra\n@=== a\n", "t.dia:2:1: invalid dialektos definition: unexpected line: `@=== a`"},
        ErrorCase{H + "\n@@@/ open\nmore\n", "t.dia:3:1: unmatched sim `@@@/` (episim not found)"},
        ErrorCase{H + "@==% v\nterm\n%==@\n", "t.dia:3:1: invalid dialektos definition: vocabulary `v`: malformed line `term`"},
        ErrorCase{H + "@==% v\n : a\n%==@\n",
                  "t.dia:3:1: invalid dialektos definition: vocabulary `v`: line `: a` names no canonical term"},
        ErrorCase{H + "@==% v\nb: x\na: x y\n%==@\n",
                  "t.dia:5:1: invalid dialektos definition: vocabulary `v`: alias `x` is claimed by both `a` and `b`"},
        ErrorCase{H + "@==% v\na: x\n\n", "t.dia:4:1: invalid dialektos definition: unterminated vocabulary `v`"},
        ErrorCase{H + "@=== a-\n@/ grammata /@\n===@\n",
                  "t.dia:2:1: invalid dialektos definition: sim name `a-`: letters, digits, and hyphens only, "
                  "beginning and ending alphanumeric"},
        ErrorCase{H + "@=== a\n\n", "t.dia:3:1: invalid dialektos definition: sim `a`: missing ostensive definition"},
        ErrorCase{H + "@=== a\n/ grammata /@\n===@\n",
                  "t.dia:3:1: invalid dialektos definition: sim `a`: ostensive definition must start with the sigil"},
        ErrorCase{H + "@=== a\n@\n===@\n", "t.dia:3:1: invalid dialektos definition: sim `a`: empty symbol"},
        ErrorCase{H + "@=== a\n@x grammata x@\n===@\n", "t.dia:3:1: invalid dialektos definition: sim `a`: empty symbol"},
        ErrorCase{H + "@=== a\n@*{ grammata }*@\n===@\n",
                  "t.dia:3:1: invalid dialektos definition: sim `a`: `{` and `}` are reserved and cannot appear in "
                  "a symbol"},
        ErrorCase{H + "@=== a\n@# lemma=\ngrammata\n#@\n===@\n",
                  "t.dia:3:1: invalid dialektos definition: sim `a`: `lemma=` names no vocabulary"},
        ErrorCase{H + "@=== a\n@# title\ngrammata\n#@\n===@\n",
                  "t.dia:3:1: invalid dialektos definition: sim `a`: unexpected header content `title`"},
        ErrorCase{H + "@=== a\n@#\ngrammata\n===@\n",
                  "t.dia:3:1: invalid dialektos definition: sim `a`: episim line not found"},
        ErrorCase{H + "@=== a\n@#\n\n#@\n===@\n",
                  "t.dia:3:1: invalid dialektos definition: sim `a`: expected optional property keywords (`autonym`) "
                  "followed by a `grammata`, `stichos`, `rows` or `cells` line in the ostensive definition"},
        ErrorCase{H + "@=== a\n@#\nautonym\n#@\n===@\n",
                  "t.dia:3:1: invalid dialektos definition: sim `a`: expected optional property keywords (`autonym`) "
                  "followed by a `grammata`, `stichos`, `rows` or `cells` line in the ostensive definition"},
        ErrorCase{H + "@=== a\n@#\nheader\n\nrows\n#@\n===@\n",
                  "t.dia:3:1: invalid dialektos definition: sim `a`: the `header` keyword belongs to a `cells`-form sim"},
        ErrorCase{H + "@=== a\n@#\nbold\ngrammata\n#@\n===@\n",
                  "t.dia:3:1: invalid dialektos definition: sim `a`: unknown property keyword `bold` (expected "
                  "`autonym` or `header`)"},
        ErrorCase{H + "@=== a\n@~\nstichos\n~@ footer\n===@\n",
                  "t.dia:5:1: invalid dialektos definition: sim `a`: unexpected episim-line content `footer`"},
        ErrorCase{H + "@=== a\n@/ grammata /@\n@\" open\n===@\n",
                  "t.dia:4:1: invalid dialektos definition: sim `a`: malformed short description"},
        ErrorCase{H + "@=== a\n@/ grammata /@\n@\"\" open\nlong\n===@\n", "t.dia:4:1: unmatched sim `@\"\"` (episim not found)"},
        ErrorCase{H + "@=== a\n@/ grammata /@\n@^(\n===@\n",
                  "t.dia:4:1: invalid dialektos definition: sim `a`: malformed parent reference"},
        ErrorCase{H + "@=== a\n@/ grammata /@\nnote\n===@\n",
                  "t.dia:4:1: invalid dialektos definition: sim `a`: unexpected definition content `note`"},
        ErrorCase{H + "@=== a\n@/ grammata /@\n", "t.dia:3:1: unmatched sim `@=== a` (episim not found)"},
        ErrorCase{H + "@=== a\n@/ grammata /@\n===@\n@=== b\n@/ grammata /@\n===@\n",
                  "t.dia:5:1: conflicting definitions for sim symbol `/`"},
        ErrorCase{H + "@=== a\n@/ grammata /@\n@% kinds\n===@\n",
                  "t.dia:5:1: invalid dialektos definition: sim `a`: genos vocabulary `kinds` is not defined"},
        ErrorCase{H + "@=== a\n@# lemma=books\ngrammata\n#@\n===@\n\n",
                  "t.dia:7:1: invalid dialektos definition: sim `a`: lemma vocabulary `books` is not defined"}));

const Sim& sim_of(const Dialektos& d, const std::string& symbol) { return d.sims.at(symbol); }

TEST(Definition, OstensiveForms) {
    auto d = parse(H +
                   "@@/ a comment\n@@@/ one line /@@@\n@@@/\nblock\n/@@@\n"
                   "@=== who\n@?:(who)\n@\"  \"@\n===@\n"
                   "@=== stage\n@:( grammata ):@\n@\" Stage. \"@\n@^(:-)\n===@\n"
                   "@=== item\n@.(taxis)\ngrammata\n.@\n===@\n"
                   "@=== book\n@# lemma=books\ngrammata\n#@\n===@\n"
                   "@=== cell\n@+: [lemma]\n\ngrammata\n:+@ [hypograph]\n===@\n"
                   "@=== figure\n@<[(taxis)] [lemma]\ngrammata\n<@ hypograph\n@\"\" not kept\n  first\n  second\n\"\"@\n===@\n"
                   "@=== head\n@+=\nheader\ncells\n=+@\n===@\n"
                   "@=== entry\n@!\nautonym\ngrammata\n!@\n@\"\" inline \"\"@\n===@\n"
                   "@=== plain\n@-> grammata >-@\n===@\n"
                   "@==% books\ngen: genesis\ngen: gn\n%==@\n");
    ASSERT_TRUE(d) << outcome(d);
    EXPECT_EQ(sim_of(*d, "?:").form, (SimForm{SimForm::Mono{"who"}}));
    EXPECT_EQ(sim_of(*d, "?:").short_description, "");
    EXPECT_EQ(sim_of(*d, ":(").form, (SimForm{SimForm::Endo{}}));
    EXPECT_EQ(sim_of(*d, ":(").bracket_matching, 1);
    EXPECT_EQ(sim_of(*d, ":(").parent_symbol, ":-");
    EXPECT_EQ(sim_of(*d, ":(").short_description, "Stage.");
    EXPECT_EQ(std::get<ParaShape>(sim_of(*d, ".").form.form).taxis, SlotRule::Required);
    const Sim& book = sim_of(*d, "#");
    EXPECT_EQ(std::get<ParaShape>(book.form.form).lemma, SlotRule::Required);
    EXPECT_EQ(book.lemma_vocabulary, "books");
    const ParaShape& cell = std::get<ParaShape>(sim_of(*d, "+:").form.form);
    EXPECT_EQ(cell.lemma, SlotRule::Optional);
    EXPECT_EQ(cell.hypograph, SlotRule::Optional);
    const Sim& figure = sim_of(*d, "<");
    EXPECT_EQ(figure.bracket_matching, 0);
    EXPECT_EQ(std::get<ParaShape>(figure.form.form).taxis, SlotRule::Optional);
    EXPECT_EQ(std::get<ParaShape>(figure.form.form).hypograph, SlotRule::Required);
    EXPECT_EQ(figure.long_description, "first\n  second");
    ParaShape head = std::get<ParaShape>(sim_of(*d, "+=").form.form);
    EXPECT_TRUE(head.header && head.cells && !head.rows);
    EXPECT_EQ(std::get<ParaShape>(sim_of(*d, "!").form.form).autonym, 1);
    EXPECT_EQ(sim_of(*d, "!").long_description, "inline");
    EXPECT_EQ(sim_of(*d, "->").bracket_matching, 0);
    EXPECT_EQ(d->vocabularies.at("books").at("gen"), (std::set<std::string>{"genesis", "gn"}));
}

TEST(Definition, BackslashSigilAndHashBang) {
    auto d = parse("#!/usr/bin/env vemra\n\\\\\\!vemra@2\n\\\\/ note\n\\=== e\n\\/ grammata /\\\n\\\" E. \"\\\n===\\\n");
    ASSERT_TRUE(d) << outcome(d);
    EXPECT_EQ(d->sims.at("/").short_description, "E.");
    EXPECT_EQ(d->name, "t");
}

TEST(Definition, NamesMayRepeatAndLookupsFindSims) {
    auto d = parse(H + "@=== s\n@* grammata *@\n===@\n@=== s\n@*/ grammata /*@\n===@\n@=== t\n@- grammata -@\n===@\n");
    ASSERT_TRUE(d) << outcome(d);
    EXPECT_EQ(find_sim_by_symbol(*d, "*/x")->symbol, "*/");
    EXPECT_EQ(find_sim_by_symbol(*d, "*-x")->symbol, "*");
    EXPECT_EQ(find_sim_by_symbol(*d, "x"), nullptr);
    EXPECT_EQ(find_sim_by_symbol(*d, "+"), nullptr);
    EXPECT_EQ(find_sim_by_name(*d, "s").outcome, SimLookup::Outcome::Ambiguous);
    EXPECT_EQ(find_sim_by_name(*d, "t").sim->symbol, "-");
    EXPECT_EQ(find_sim_by_name(*d, "u").outcome, SimLookup::Outcome::Absent);
    d->glossae["ru"]["-"] = "тире";
    EXPECT_EQ(find_sim_by_name(*d, "тире").sim->symbol, "-");
    d->glossae["en"]["*"] = "t";
    EXPECT_EQ(find_sim_by_name(*d, "t").outcome, SimLookup::Outcome::Ambiguous);
}

TEST(Definition, CanonicalTerm) {
    Vocabulary v{{"liber", {"book", "буква"}}, {"annus", {"year"}}, {"zeta", {"book2"}}};
    EXPECT_EQ(canonical_term(v, "liber"), "liber");
    EXPECT_EQ(canonical_term(v, "BOOK"), "liber");
    EXPECT_EQ(canonical_term(v, "БУКВА"), "liber");
    EXPECT_EQ(canonical_term(v, "Liber"), "Liber");
    EXPECT_EQ(canonical_term(v, "other"), "other");
}

// A parent in memory for the import forms.
const MemorySource kParents{{
    {"p.dia", "@@@!vemra\n@=== a\n@/ grammata /@\n===@\n@=== b\n@! grammata !@\n===@\n"
              "@=== c\n@# lemma=kinds\ngrammata\n#@\n===@\n@==% kinds\nk: kk\n%==@\n@==% other\no:\n%==@\n"},
    {"p.en.glossa", "@@@!vemra-glossa\n@=p=>en\n@/ slash\n@! bang\n"},
    {"bad.dia", "@@@!vemra\nnonsense\n"},
    {"loop.dia", "@@@!vemra\n@@::t\n"},
}};

TEST(Definition, ImportForms) {
    auto all = parse(H + "@@::p@1.0\n", kParents);
    ASSERT_TRUE(all) << outcome(all);
    EXPECT_EQ(all->sims.size(), 3u);
    EXPECT_EQ(all->vocabularies.size(), 2u);
    EXPECT_EQ(all->glossae.at("en").at("!"), "bang");
    EXPECT_EQ(all->imports[0].dialektos, "p");

    auto except = parse(H + "@@::p:-:[/ # zz]\n", kParents);
    ASSERT_TRUE(except) << outcome(except);
    EXPECT_EQ(except->sims.size(), 1u);
    EXPECT_EQ(except->vocabularies.size(), 2u);
    EXPECT_EQ(except->imports[0].mode.symbols, (std::vector<std::string>{"/", "#", "zz"}));

    auto only = parse(H + "@@::p::[#]\n", kParents);
    ASSERT_TRUE(only) << outcome(only);
    EXPECT_EQ(only->vocabularies.size(), 1u);
    EXPECT_TRUE(only->vocabularies.contains("kinds"));

    auto alias = parse(H + "@@::p::/ *\n@@::p::!\n@==% kinds\nj: jj\n%==@\n", kParents);
    ASSERT_TRUE(alias) << outcome(alias);
    EXPECT_EQ(alias->sims.at("*").name, "a");
    EXPECT_TRUE(alias->sims.contains("!"));
    EXPECT_EQ(alias->glossae.at("en").at("*"), "slash");
    EXPECT_EQ(alias->vocabularies.size(), 1u);  // its own only: the imported sims name none
    EXPECT_EQ(alias->imports[0].mode.alias, "*");

    // A later block of a parent's vocabulary extends it.
    auto extend = parse(H + "@@::p\n@==% kinds\nk: kx\n%==@\n", kParents);
    ASSERT_TRUE(extend) << outcome(extend);
    EXPECT_EQ(extend->vocabularies.at("kinds").at("k"), (std::set<std::string>{"kk", "kx"}));
}

class ImportErrors : public ::testing::TestWithParam<ErrorCase> {};
TEST_P(ImportErrors, ReportTheImportLine) { EXPECT_EQ(outcome(parse(GetParam().text, kParents)), GetParam().display); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportErrors,
    ::testing::Values(
        ErrorCase{H + "@@::p::a b c\n", "t.dia:2:1: invalid dialektos definition: malformed import: `a b c`"},
        ErrorCase{H + "@@::p::/ x\n",
                  "t.dia:2:1: invalid dialektos definition: import alias `x`: a symbol is a run of symbolic characters"},
        ErrorCase{H + "@@::p::/ {*}\n",
                  "t.dia:2:1: invalid dialektos definition: import alias `{*}`: `{` and `}` are reserved and cannot "
                  "appear in a symbol"},
        ErrorCase{H + "@@::p::%\n", "t.dia:2:1: undefined sim `%`"},
        ErrorCase{H + "@@::p::[/ %]\n", "t.dia:2:1: undefined sim `%`"},
        ErrorCase{H + "@@::p:-:/\n", "t.dia:2:1: invalid dialektos definition: expected `[sym ...]`, found `/`"},
        ErrorCase{H + "@@::p\n@@::p::/\n", "t.dia:3:1: conflicting definitions for sim symbol `/`"},
        ErrorCase{H + "@@::p\n@=== z\n@/ grammata /@\n===@\n", "t.dia:3:1: conflicting definitions for sim symbol `/`"},
        ErrorCase{H + "\n@@::bad\n", "t.dia:3:1: invalid dialektos definition: unexpected line: `nonsense`"},
        ErrorCase{H + "@@::loop\n", "t.dia:2:1: transclusion cycle through dialektos inheritance cycle through `t`"},
        ErrorCase{H + "@@::nowhere\n", "t.dia:2:1: cannot resolve dialektos `nowhere`: no local .lektos/.dia file"}));

Dialektos small() {
    auto d = parse(H + "@=== a\n@?: grammata :?@\n===@\n@=== b\n@?. grammata .?@\n===@\n");
    return *d;
}

std::string glossa(std::string_view text, std::string_view language = "en") {
    auto pack = parse_glossa_pack(text, small(), language);
    if (!pack) return vemra_error_display(pack.error());
    std::string out;
    for (const auto& [symbol, name] : *pack) out += symbol + "=" + name + ";";
    return out;
}

struct GlossaCase {
    std::string text;
    std::string want;
};

class Glossa : public ::testing::TestWithParam<GlossaCase> {};
TEST_P(Glossa, Parses) { EXPECT_EQ(glossa(GetParam().text), GetParam().want); }

const std::string G = "@@@!vemra-glossa\n@=t=>en\n";
const std::string E = "invalid dialektos definition: glossa: ";

INSTANTIATE_TEST_SUITE_P(
    Cases, Glossa,
    ::testing::Values(
        GlossaCase{G + "\n@@/ names\n@?: person\n@?.   far place  \n", E + "name `far place` for `?.`: letters, digits, "
                                                                        "and hyphens only, beginning and ending alphanumeric"},
        GlossaCase{G + "@?: person\n@?. place\n", "?.=place;?:=person;"},
        GlossaCase{"#!x\n" + G + "@?: лицо\n", "?:=лицо;"},
        GlossaCase{"#!x\n", E + "missing `@@@!vemra-glossa` declaration"},
        GlossaCase{"@@@!vemra\n", E + "missing `@@@!vemra-glossa` declaration"},
        GlossaCase{"@@@!vemra-glossa\n", E + "missing pair declaration"},
        GlossaCase{"@@@!vemra-glossa\n\n@@/ x\n", E + "missing pair declaration"},
        GlossaCase{G, ""},
        GlossaCase{"@@@!vemra-glossa\n@=u=>en\n", E + "pair `@=u=>en` does not match `t.en`"},
        GlossaCase{"@@@!vemra-glossa\n@=t=>EN\n", E + "pair `@=t=>EN` does not match `t.en`"},
        GlossaCase{"@@@!vemra-glossa\n@= t => en \n@?: a\n", "?:=a;"},
        GlossaCase{"@@@!vemra-glossa\n@=t\n", E + "malformed pair `@=t` (expected `=>`)"},
        GlossaCase{"@@@!vemra-glossa\n@?: person\n", E + "expected the `@=<dialektos>=><lang>` pair, found `@?: person`"},
        GlossaCase{G + "?: person\n", E + "unexpected line: `?: person`"},
        GlossaCase{G + "@?:\n", E + "malformed name line: `@?:`"},
        GlossaCase{G + "@\n", E + "malformed name line: `@`"},
        GlossaCase{G + "@!! person\n", E + "`!!` is not defined in dialektos `t`"},
        GlossaCase{G + "@?: a\n@?: b\n", E + "duplicate entry for `?:`"},
        GlossaCase{G + "@?: a\n@?. a\n", E + "name `a` is shared by `?:` and `?.`"},
        GlossaCase{G + "@?: a-\n", E + "name `a-` for `?:`: letters, digits, and hyphens only, beginning and ending "
                                       "alphanumeric"},
        GlossaCase{G + "@?: дата-написания\n", "?:=дата-написания;"}));

}  // namespace
}  // namespace tolvo::vemra
