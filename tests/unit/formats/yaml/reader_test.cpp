#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "formats/json/adapter.h"
#include "formats/toml/reader.h"
#include "formats/yaml/reader.h"

namespace tolvo {
namespace {

// The tree shown as compact JSON-like text, to compare whole readings at once.
std::string show(const json::JsonValue& v) {
    using K = json::JsonValue::Kind;
    switch (v.kind) {
        case K::Null: return "null";
        case K::Bool: return v.boolean ? "true" : "false";
        case K::UInt: return std::to_string(v.uint);
        case K::Int: return std::to_string(v.sint);
        case K::Float: {
            if (std::isnan(v.number)) return "nan";
            if (std::isinf(v.number)) return v.number < 0 ? "-inf" : "inf";
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g", v.number);
            return std::string("f") + buf;
        }
        case K::String: return "\"" + v.text + "\"";
        case K::Array: {
            std::string out = "[";
            for (std::size_t i = 0; i < v.items.size(); ++i) out += (i ? "," : "") + show(v.items[i]);
            return out + "]";
        }
        case K::Object: {
            std::string out = "{";
            for (std::size_t i = 0; i < v.members.size(); ++i)
                out += (i ? "," : "") + v.members[i].first + ":" + show(v.members[i].second);
            return out + "}";
        }
    }
    return "?";
}

struct ReadCase {
    std::string text;
    std::string shown;  // the reading, or "error: <message> <line>:<column>"
};

std::string outcome(const std::expected<json::JsonValue, json::JsonError>& r) {
    if (r) return show(*r);
    return "error: " + r.error().message + " " + std::to_string(r.error().line) + ":" + std::to_string(r.error().column);
}

class YamlReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(YamlReading, Tree) { EXPECT_EQ(outcome(json::read_yaml(GetParam().text)), GetParam().shown) << GetParam().text; }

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
        ReadCase{"a: *missing\n", "error: unknown anchor 'missing' 1:4"},
        ReadCase{"a: [1, 2\n", "error: while parsing a flow sequence: did not find expected ',' or ']' 2:1"},
        ReadCase{"? [a]\n: 1\n", "error: a mapping key must be a scalar 1:3"}));

TEST(YamlReading, NestingLimit) {
    std::string ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(json::read_yaml(ok));
    std::string deep = std::string(128, '[') + std::string(128, ']');
    auto r = json::read_yaml(deep);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "recursion limit exceeded");
}

TEST(YamlReading, AliasesDoNotNestPastTheLimit) {
    // Inside the document's mapping: a is 100 sequences deep, b wraps a in 20 more.
    std::string base = "a: &a " + std::string(100, '[') + std::string(100, ']') + "\nb: &b " +
                       std::string(20, '[') + "*a" + std::string(20, ']') + "\n";
    std::string fits = base + "c: " + std::string(6, '[') + "*b" + std::string(6, ']') + "\n";
    EXPECT_TRUE(json::read_yaml(fits)) << json::read_yaml(fits).error().text();
    std::string deep = base + "c: " + std::string(7, '[') + "*b" + std::string(7, ']') + "\n";
    auto r = json::read_yaml(deep);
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
    auto r = json::read_yaml(text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "aliases expand to more than 10000000 nodes");
}

// Past a few members a mapping finds repeated keys through a map; a repeat
// still keeps its first place and takes the later value.
TEST(YamlReading, LargeMappingWithARepeatedKey) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    text += "k3: again\nk2: twice\nlast: 1\n";
    auto r = json::read_yaml(text);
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

class TomlReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TomlReading, Tree) { EXPECT_EQ(outcome(json::read_toml(GetParam().text)), GetParam().shown) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(
    Cases, TomlReading,
    ::testing::Values(
        ReadCase{"z = 1\na = 2\n", "{z:1,a:2}"},
        ReadCase{"[b]\nx = 1\n[a]\ny = 2\n[b.c]\nz = 3\n", "{b:{x:1,c:{z:3}},a:{y:2}}"},
        ReadCase{"[x.y]\nq = 1\n[w]\n[x]\np = 2\n", "{x:{y:{q:1},p:2},w:{}}"},
        ReadCase{"a.b.c = 1\na.d = 2\n", "{a:{b:{c:1},d:2}}"},
        ReadCase{"[[t]]\nn = 1\n[[t]]\nn = 2\n[t.sub]\nk = 3\n", "{t:[{n:1},{n:2,sub:{k:3}}]}"},
        ReadCase{"i = [1, -2, +3, 1_000, 0xff, 0o17, 0b101]\n", "{i:[1,-2,3,1000,255,15,5]}"},
        ReadCase{"f = [1.5, -0.5e2, 1e3, inf, -inf, nan, 6.626e-34]\n", "{f:[f1.5,f-50,f1000,inf,-inf,nan,f6.6259999999999998e-34]}"},
        ReadCase{"b = [true, false]\n", "{b:[true,false]}"},
        ReadCase{"s = \"a\\tb\\u00e9\\U0001F600\\\"\"\nl = 'C:\\path'\n", "{s:\"a\tb\xC3\xA9\xF0\x9F\x98\x80\"\",l:\"C:\\path\"}"},
        ReadCase{"m = \"\"\"\nline one\nline two\\\n   joined\"\"\"\n", "{m:\"line one\nline twojoined\"}"},
        ReadCase{"m = '''\nraw \\n text'''\nq = \"\"\"two \"\"quotes\"\"\"\"\"\n", "{m:\"raw \\n text\",q:\"two \"\"quotes\"\"\"}"},
        ReadCase{"d = 1979-05-27T07:32:00Z\ne = 1979-05-27 07:32:00\nf = 1979-05-27\ng = 07:32:00\n",
                 "{d:\"1979-05-27T07:32:00Z\",e:\"1979-05-27 07:32:00\",f:\"1979-05-27\",g:\"07:32:00\"}"},
        ReadCase{"p = { x = 1, y = { z = [1, 2] } }\n", "{p:{x:1,y:{z:[1,2]}}}"},
        ReadCase{"a = [\n  1, # one\n  2,\n]\n", "{a:[1,2]}"},
        ReadCase{"\"quoted key\" = 1\n'lit' = 2\nbare-key_1 = 3\n", "{quoted key:1,lit:2,bare-key_1:3}"},
        ReadCase{"# only a comment\n\n", "{}"},
        ReadCase{"a = 1\r\nb = 2\r\n", "{a:1,b:2}"},
        ReadCase{"a = 1\na = 2\n", "error: duplicate key `a` 2:1"},
        ReadCase{"[a]\n[a]\n", "error: duplicate table `a` 2:4"},
        ReadCase{"a.b = 1\n[a.b]\n", "error: duplicate table `b` 2:6"},
        ReadCase{"a = {x = 1}\n[a]\n", "error: duplicate table `a` 2:4"},
        ReadCase{"a = [1]\n[[a]]\n", "error: duplicate key `a` 2:6"},
        ReadCase{"a = 01\n", "error: invalid value 1:5"},
        ReadCase{"a = 1__0\n", "error: invalid value 1:5"},
        ReadCase{"a = \"open\n", "error: unterminated string 1:10"},
        ReadCase{"a = 1 b = 2\n", "error: expected a line break 1:7"},
        ReadCase{"a 1\n", "error: expected `=` 1:3"},
        ReadCase{"a = [1 2]\n", "error: expected `,` or `]` 1:8"},
        ReadCase{"a = 9223372036854775808\n", "error: invalid value 1:5"},
        ReadCase{"a = \"\\x\"\n", "error: invalid escape 1:7"}));

TEST(TomlReading, NestingLimit) {
    // The document's own table and 126 arrays make 127 open containers.
    std::string ok = "a = " + std::string(126, '[') + std::string(126, ']') + "\n";
    EXPECT_TRUE(json::read_toml(ok)) << json::read_toml(ok).error().text();
    std::string deep = "a = " + std::string(127, '[') + std::string(127, ']') + "\n";
    auto r = json::read_toml(deep);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "recursion limit exceeded");
}

// A header's table counts its depth: keys and values under it nest no deeper
// than under the document's own table, and arrays of tables add their level.
TEST(TomlReading, NestingLimitUnderHeaders) {
    auto path = [](int parts) {
        std::string out;
        for (int i = 0; i < parts; ++i) out += std::string(i ? "." : "") + "t";
        return out;
    };
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"[" + path(126) + "]\nx = 1\n", true},     // the table is the 127th container
        {"[" + path(127) + "]\n", false},
        {"[" + path(126) + "]\nx = []\n", false},   // a 128th
        {"[" + path(126) + "]\nx.y = 1\n", false},  // a dotted key opens one more
        {"[" + path(125) + "]\nx = 1\n", true},
        {"[" + path(125) + "]\nx = {}\n", true},
        {"[[t]]\n[" + path(126) + "]\n", false},    // the array of tables adds a level
        {"[[t]]\n[" + path(125) + "]\n", true},
    };
    for (const Case& c : cases) {
        auto r = json::read_toml(c.text);
        EXPECT_EQ(r.has_value(), c.ok) << c.text.substr(0, 40) << "... " << (r ? "" : r.error().text());
        if (!c.ok && !r) {
            EXPECT_EQ(r.error().message, "recursion limit exceeded");
        }
    }
}

// A table with many members finds its keys through a map: order and the
// duplicate checks stay as in a small table.
TEST(TomlReading, LargeTables) {
    std::string text = "[big]\n";
    for (int i = 0; i < 40; ++i) text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    text += "[big.sub]\nx = 1\n";
    auto r = json::read_toml(text);
    ASSERT_TRUE(r) << r.error().text();
    const json::JsonValue& big = r->members.at(0).second;
    ASSERT_EQ(big.members.size(), 41u);
    EXPECT_EQ(big.members[0].first, "k0");
    EXPECT_EQ(big.members[39].first, "k39");
    EXPECT_EQ(big.members[39].second.uint, 39u);
    EXPECT_EQ(big.members[40].first, "sub");
    EXPECT_EQ(outcome(json::read_toml(text + "[big.sub]\n")), "error: duplicate table `sub` 44:10");
    EXPECT_EQ(outcome(json::read_toml(text + "[big.k7]\n")), "error: duplicate table `k7` 44:9");
    std::string flat;
    for (int i = 0; i < 40; ++i) flat += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    EXPECT_EQ(outcome(json::read_toml(flat + "k33 = 0\n")), "error: duplicate key `k33` 41:1");
}

TEST(TomlReading, IntoTheJsonTreeInDocumentOrder) {
    auto a = parse_toml("title = \"t\"\n[server]\nport = 80\n[client]\nname = \"c\"\n[server.tls]\non = true\n");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->member_names(0), (std::vector<std::string>{"title", "server", "client"}));
    NodeId server = a->children_named(0, "server").at(0);
    EXPECT_EQ(a->member_names(server), (std::vector<std::string>{"port", "tls"}));
    EXPECT_EQ(a->property(server, "port")->as_int(), 80);
}

}  // namespace
}  // namespace tolvo
