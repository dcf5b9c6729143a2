#include <string>

#include <gtest/gtest.h>

#include "formats/toml/reader.h"
#include "../value_tree_text.h"

namespace tolvo {
namespace {

using test_trees::outcome;
using test_trees::ReadCase;
using test_trees::show;

class TomlReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TomlReading, Tree) { EXPECT_EQ(outcome(toml::read_toml(GetParam().text)), GetParam().shown) << GetParam().text; }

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

// Dates, times and offsets as TOML 1.0 writes them, and the ones it refuses.
INSTANTIATE_TEST_SUITE_P(
    DatesAndTimes, TomlReading,
    ::testing::Values(
        ReadCase{"d = 1979-05-27T00:32:00.999999-07:00\nl = 1979-05-27t07:32:00z\ns = 1990-12-31T23:59:60Z\n"
                 "f = 07:32:00.5\nleap = 2000-02-29\n",
                 "{d:\"1979-05-27T00:32:00.999999-07:00\",l:\"1979-05-27t07:32:00z\",s:\"1990-12-31T23:59:60Z\","
                 "f:\"07:32:00.5\",leap:\"2000-02-29\"}"},
        ReadCase{"d = 2006-01-32\n", "error: invalid date 1:13"},
        ReadCase{"d = 2100-02-29\n", "error: invalid date 1:13"},
        ReadCase{"d = 1979-13-01\n", "error: invalid date 1:10"},
        ReadCase{"a = [2006-01-02, 2006-02-30]\n", "error: invalid date 1:26"},
        ReadCase{"t = 24:00:00\n", "error: invalid time 1:5"},
        ReadCase{"d = 1979-05-27T07:32:00+25:00\n", "error: invalid time offset 1:24"},
        ReadCase{"d = 1979-05-27T07:32:00+07\n", "error: invalid time offset 1:24"},
        ReadCase{"d = 1979-05-27T07:32Z\n", "error: invalid time 1:21"},
        ReadCase{"d = 1979-05-27 07:32\n", "error: invalid time 1:21"},
        ReadCase{"t = 07:32\n", "error: invalid time 1:10"},
        ReadCase{"d = 1979-05-27T07:32:00.Z\n", "error: invalid time 1:25"},
        ReadCase{"d = 2006-01-02x\n", "error: invalid date-time 1:15"},
        ReadCase{"t = 07:32:00Z\n", "error: invalid date-time 1:13"}));

// Comments hold tabs but no other control character; a byte-order mark
// before the document is no part of it.
INSTANTIATE_TEST_SUITE_P(
    CommentsAndMarks, TomlReading,
    ::testing::Values(
        ReadCase{"a = 1 #\tfine\r\n", "{a:1}"},
        ReadCase{"a = 1 # x\x01y\n", "error: control character in a comment 1:10"},
        ReadCase{"a = [ # \x7f\n 1]\n", "error: control character in a comment 1:9"},
        ReadCase{"# x\ry\n", "error: control character in a comment 1:4"},
        ReadCase{"\xEF\xBB\xBF" "a = 1\n", "{a:1}"},
        ReadCase{"\xEF\xBB\xBF" "a = \n", "error: expected a value 1:5"}));

TEST(TomlReading, NestingLimit) {
    // The document's own table and 126 arrays make 127 open containers.
    std::string ok = "a = " + std::string(126, '[') + std::string(126, ']') + "\n";
    EXPECT_TRUE(toml::read_toml(ok)) << toml::read_toml(ok).error().text();
    std::string deep = "a = " + std::string(127, '[') + std::string(127, ']') + "\n";
    auto r = toml::read_toml(deep);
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
        auto r = toml::read_toml(c.text);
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
    auto r = toml::read_toml(text);
    ASSERT_TRUE(r) << r.error().text();
    const json::JsonValue& big = r->members.at(0).second;
    ASSERT_EQ(big.members.size(), 41u);
    EXPECT_EQ(big.members[0].first, "k0");
    EXPECT_EQ(big.members[39].first, "k39");
    EXPECT_EQ(big.members[39].second.uint, 39u);
    EXPECT_EQ(big.members[40].first, "sub");
    EXPECT_EQ(outcome(toml::read_toml(text + "[big.sub]\n")), "error: duplicate table `sub` 44:10");
    EXPECT_EQ(outcome(toml::read_toml(text + "[big.k7]\n")), "error: duplicate table `k7` 44:9");
    std::string flat;
    for (int i = 0; i < 40; ++i) flat += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    EXPECT_EQ(outcome(toml::read_toml(flat + "k33 = 0\n")), "error: duplicate key `k33` 41:1");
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
