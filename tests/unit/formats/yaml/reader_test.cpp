#include <string>

#include <gtest/gtest.h>

#include "formats/yaml/reader.h"
#include "support/value_tree_text.h"

namespace tolvo {
namespace {

using test_trees::outcome;
using test_trees::ReadCase;
using test_trees::show;

class YamlReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(YamlReading, Tree) { EXPECT_EQ(outcome(yaml::read_yaml(GetParam().text)), GetParam().shown) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(
    Cases, YamlReading,
    ::testing::Values(
        ReadCase{"z: 1\na: 2\nm: 3\n", "{z:1,a:2,m:3}"},
        ReadCase{"a: [1, -2, 3.5, .inf, -.inf, 0x1F, 0o17, 1e3, .5]\n", "{a:[1,-2,f3.5,inf,-inf,31,15,f1000,f0.5]}"},
        ReadCase{"n: ~\nb: [true, False, null, '', \"7\", '8']\ne:\n", "{n:null,b:[true,false,null,\"\",\"7\",\"8\"],e:null}"},
        ReadCase{"s: !!str 12\nd: 2024-01-02\nt: yes\nv: 1.2.3\n", "{s:\"12\",d:\"2024-01-02\",t:\"yes\",v:\"1.2.3\"}"},
        ReadCase{"big: 18446744073709551615\nhuge: 18446744073709551616\nneg: -9223372036854775808\n",
                 "{big:18446744073709551615,huge:f1.8446744073709552e+19,neg:-9223372036854775808}"},
        ReadCase{"text: |\n  line one\n  line two\nfold: >\n  a\n  b\n", "{text:\"line one\nline two\n\",fold:\"a b\n\"}"},
        ReadCase{"base: &b {x: 1, y: [2]}\ncopy: *b\n", "{base:{x:1,y:[2]},copy:{x:1,y:[2]}}"},
        ReadCase{"k: &k name\n*k : v\n", "{k:\"name\",name:\"v\"}"},
        ReadCase{"a: 1\nb: 2\na: 3\n", "{a:3,b:2}"},
        ReadCase{"1: one\ntrue: yes\n", "{1:\"one\",true:\"yes\"}"},
        ReadCase{"- a\n- {b: c}\n- [d]\n", "[\"a\",{b:\"c\"},[\"d\"]]"},
        ReadCase{"", "null"},
        ReadCase{"--- 1\n--- 2\n", "[1,2]"},
        ReadCase{"plain\n", "\"plain\""},
        ReadCase{"a: *missing\n", "error: unknown anchor 'missing' 1:5"},
        ReadCase{"a: [1, 2\n", "error: flow sequence without a closing bracket 2:1"},
        ReadCase{std::string("a: b\0c", 6), "error: control characters are not allowed 1:5"},
        // Broken UTF-8 inside a directive once sent the parser into a loop.
        ReadCase{"%:.F,0x1F, 0o17$\xe9\xce" "e3 .5]\n", "error: the text is not valid UTF-8 1:17"},
        ReadCase{"\xEF\xBB\xBF" "a: 1\n", "{a:1}"},
        ReadCase{"? [a]\n: 1\n", "error: a mapping key must be a scalar 1:3"}));

// Documents of the YAML 1.2 standard and its test suite that a YAML 1.1
// parser rejects, accepts or reads otherwise.
class Yaml12Reading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Yaml12Reading, Tree) { EXPECT_EQ(outcome(yaml::read_yaml(GetParam().text)), GetParam().shown) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(
    Cases, Yaml12Reading,
    ::testing::Values(
        // Empty keys, and ":" placed in flow mappings.
        ReadCase{"{\n  ? foo :,\n  : bar,\n}\n", "{foo:null,:\"bar\"}"},
        ReadCase{"- [ YAML : separate ]\n- [ : empty key entry ]\n", "[[{YAML:\"separate\"}],[{:\"empty key entry\"}]]"},
        ReadCase{"{\nunquoted : \"separate\",\nhttp://foo.com,\nomitted value:,\n: omitted key,\n}\n",
                 "{unquoted:\"separate\",http://foo.com:null,omitted value:null,:\"omitted key\"}"},
        // Tabs as separation.
        ReadCase{"- foo:\t bar\n- - baz\n  -\tbaz\n", "[{foo:\"bar\"},[\"baz\",\"baz\"]]"},
        ReadCase{"- |\n detected\n- >\n \n  \n  # detected\n- |1\n  explicit\n- >\n \t\n detected\n",
                 "[\"detected\n\",\"\n\n# detected\n\",\" explicit\n\",\"\t\ndetected\n\"]"},
        // Anchors whose names hold ":".
        ReadCase{"&a: key: &a value\nfoo:\n  *a:\n", "{key:\"value\",foo:\"key\"}"},
        // A comment glued to a value.
        ReadCase{"key: \"value\"# invalid comment\n",
                 "error: invalid comment without whitespace after double-quoted scalar 1:13"},
        ReadCase{"---\n[ a, b, c, ]#invalid\n", "error: invalid comment after end of flow sequence 2:13"},
        // Indentation errors.
        ReadCase{"---\nflow: [a,\nb,\nc]\n", "error: wrongly indented flow sequence 3:1"},
        ReadCase{"---\nquoted: \"a\nb\nc\"\n", "error: wrongly indented double-quoted scalar 2:9"},
        // A last line of spaces in a kept block scalar is a line break.
        ReadCase{"- |+\n   ", "[\"\n\"]"},
        // "?" starting a plain scalar in flow.
        ReadCase{"[?foo, ?bar baz]\n", "[\"?foo\",\"?bar baz\"]"},
        ReadCase{"{?foo: 1}\n", "{?foo:1}"},
        // The non-specific tag makes a string.
        ReadCase{"a: ! 12\nb: ! \"12\"\nc: ! true\n", "{a:\"12\",b:\"12\",c:\"true\"}"}));

// Merge keys bring in the members of the mappings they hold; the mapping's
// own keys win, wherever they stand, and of several merged mappings the
// first wins.
INSTANTIATE_TEST_SUITE_P(
    MergeKeys, YamlReading,
    ::testing::Values(
        ReadCase{"base: &b {x: 1, y: 2}\nc:\n  <<: *b\n  y: 3\n", "{base:{x:1,y:2},c:{x:1,y:3}}"},
        ReadCase{"base: &b {x: 1, y: 2}\nc:\n  y: 3\n  <<: *b\n  z: 4\n", "{base:{x:1,y:2},c:{y:3,x:1,z:4}}"},
        ReadCase{"a: &a {x: 1, y: 1}\nb: &b {y: 2, z: 2}\nc:\n  z: 3\n  <<: [*a, *b]\n",
                 "{a:{x:1,y:1},b:{y:2,z:2},c:{z:3,x:1,y:1}}"},
        ReadCase{"c: {<<: {k: v}, j: 1}\n", "{c:{k:\"v\",j:1}}"},
        ReadCase{"- &a {k: 1}\n- <<: *a\n  <<: {k: 2, m: 2}\n", "[{k:1},{k:1,m:2}]"},
        // A quoted "<<" is an ordinary key.
        ReadCase{"a: &a {x: 1}\nc: {\"<<\": *a}\n", "{a:{x:1},c:{<<:{x:1}}}"},
        ReadCase{"a: &a 1\nc: {<<: *a}\n", "error: a merge key `<<` takes a mapping or a sequence of mappings 2:5"},
        ReadCase{"c:\n  <<: [{x: 1}, 2]\n",
                 "error: a merge key `<<` takes a mapping or a sequence of mappings 2:3"}));

TEST(YamlReading, NestingLimit) {
    std::string ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(yaml::read_yaml(ok));
    std::string deep = std::string(128, '[') + std::string(128, ']');
    auto r = yaml::read_yaml(deep);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "recursion limit exceeded");
}

TEST(YamlReading, AliasesDoNotNestPastTheLimit) {
    // Inside the document's mapping: a is 100 sequences deep, b wraps a in 20 more.
    std::string base = "a: &a " + std::string(100, '[') + std::string(100, ']') + "\nb: &b " +
                       std::string(20, '[') + "*a" + std::string(20, ']') + "\n";
    std::string fits = base + "c: " + std::string(6, '[') + "*b" + std::string(6, ']') + "\n";
    EXPECT_TRUE(yaml::read_yaml(fits)) << yaml::read_yaml(fits).error().text();
    std::string deep = base + "c: " + std::string(7, '[') + "*b" + std::string(7, ']') + "\n";
    auto r = yaml::read_yaml(deep);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "recursion limit exceeded");
}

TEST(YamlReading, AliasExpansionIsBounded) {
    std::string text = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
    char prev = 'a';
    for (char c = 'b'; c <= 'k'; ++c) {
        text += std::string(1, c) + ": &" + c + " [";
        for (int i = 0; i < 10; ++i) text += std::string(i ? ", " : "") + "*" + prev;
        text += "]\n";
        prev = c;
    }
    auto r = yaml::read_yaml(text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "aliases expand to more than 1000000 nodes");
}

// Past a few members a mapping finds repeated keys through a map; a repeat
// still keeps its first place and takes the later value.
TEST(YamlReading, LargeMappingWithARepeatedKey) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    text += "k3: again\nk2: twice\nlast: 1\n";
    auto r = yaml::read_yaml(text);
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_EQ(r->members.size(), 41u);
    EXPECT_EQ(show(r->members[3].second), "\"again\"");
    EXPECT_EQ(show(r->members[2].second), "\"twice\"");
    EXPECT_EQ(r->members[40].first, "last");
}

TEST(YamlReading, IntoTheJsonTree) {
    auto a = parse_yaml("name: x\nitems: [1, 2]\nnested: {k: v}\n");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->member_names(0), (std::vector<std::string>{"name", "items", "nested"}));
    EXPECT_EQ(a->property(0, "items")->as_list().size(), 2u);
    EXPECT_EQ(a->locator(a->node_at_pointer(0, "/nested/k").value()), "/nested/k");
    auto b = parse_yaml("name: x\nitems: [1, 2]\n", true);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->properties(0).size(), 2u);
    EXPECT_TRUE(b->children(0).empty());
}

}  // namespace
}  // namespace tolvo
