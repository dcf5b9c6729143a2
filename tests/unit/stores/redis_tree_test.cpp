#include <gtest/gtest.h>

#include <string>

#include "core/value/text.h"
#include "stores/redis/tree.h"

namespace tolvo::redis {
namespace {

using resp::RespValue;

RespValue bulk(std::string text) { return RespValue::of_bulk(std::move(text)); }

RespValue array(std::vector<RespValue> items) {
    RespValue v;
    v.kind = RespValue::Kind::Array;
    v.items = std::move(items);
    return v;
}

RespValue status(std::string text) {
    RespValue v;
    v.kind = RespValue::Kind::Status;
    v.text = std::move(text);
    return v;
}

// An entry as "id ms name=value ...", or "none".
std::string shown(const std::optional<StreamEntry>& entry) {
    if (!entry) return "none";
    std::string out = entry->id + " " + std::to_string(entry->ms);
    for (const auto& [name, tree] : entry->fields) out += " " + name + "=" + value_display(tree.value);
    return out;
}

struct EntryCase {
    RespValue item;
    std::string expected;
};

class StreamEntries : public ::testing::TestWithParam<EntryCase> {};

TEST_P(StreamEntries, Parse) { EXPECT_EQ(shown(parse_stream_entry(GetParam().item)), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamEntries,
    ::testing::Values(
        EntryCase{array({bulk("1500-0"), array({bulk("a"), bulk("1")})}), "1500-0 1500 a=1"},
        EntryCase{array({status("+12-3"), array({})}), "+12-3 12"},
        EntryCase{array({status("7"), array({})}), "7 7"},
        EntryCase{array({bulk("abc-0"), array({})}), "none"},
        EntryCase{array({bulk("-5"), array({})}), "none"},
        EntryCase{array({bulk("+-5"), array({})}), "none"},
        EntryCase{array({bulk("9223372036854775808-0"), array({})}), "none"},
        EntryCase{array({bulk("9223372036854775807-0"), array({})}), "9223372036854775807-0 9223372036854775807"},
        EntryCase{array({bulk("\xff-0"), array({})}), "none"},
        EntryCase{array({bulk("1-0")}), "none"},
        EntryCase{array({bulk("1-0"), bulk("f")}), "none"},
        EntryCase{array({}), "none"},
        EntryCase{bulk("1-0"), "none"},
        // A name without a value is dropped; equal names keep their order; a pair that is no two texts goes.
        EntryCase{array({bulk("1-0"), array({bulk("b"), bulk("2"), bulk("a")})}), "1-0 1 b=2"},
        EntryCase{array({bulk("1-0"), array({bulk("b"), bulk("2"), bulk("a"), bulk("1"), bulk("b"), bulk("0")})}),
                  "1-0 1 a=1 b=2 b=0"},
        EntryCase{array({bulk("1-0"), array({array({}), bulk("1"), bulk("c"), status("3")})}), "1-0 1 c=3"},
        EntryCase{array({bulk("1-0"), array({bulk("n\xff"), bulk("v")})}), "1-0 1 n\xEF\xBF\xBD=v"}));

struct TextCase {
    std::string text;
    std::string expected;  // "text:…", or the shape of the tree
};

std::string shape(const RedisTree& tree) {
    switch (tree.kind) {
        case RedisTree::Kind::Plain:
            return tree.value.is_text() ? "text:" + tree.value.as_text() : value_display(tree.value);
        case RedisTree::Kind::Object: {
            std::string out = "{";
            for (const auto& [name, member] : tree.members) out += name + ":" + shape(member) + ";";
            return out + "}";
        }
        case RedisTree::Kind::Array: {
            std::string out = "[";
            for (const RedisTree& item : tree.items) out += shape(item) + ";";
            return out + "]";
        }
    }
    return "?";
}

class TextValues : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextValues, Parse) { EXPECT_EQ(shape(parse_text_value(GetParam().text)), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, TextValues,
    ::testing::Values(TextCase{"42", "text:42"}, TextCase{"true", "text:true"}, TextCase{"null", "text:null"},
                      TextCase{"", "text:"}, TextCase{"[", "text:["}, TextCase{"[1] x", "text:[1] x"},
                      TextCase{" [1, 2.5] \n", "[1;2.5;]"}, TextCase{"[]", "[]"},
                      TextCase{"{\"b\": 1, \"a\": {\"c\": null}}", "{b:1;a:{c:;};}"},
                      TextCase{"{\"a\": 1, \"a\": 2}", "{a:1;a:2;}"},
                      TextCase{"[9223372036854775808]", "[9.223372036854776e+18;]"},
                      TextCase{"[\"s\"]", "[text:s;]"}));

}  // namespace
}  // namespace tolvo::redis
