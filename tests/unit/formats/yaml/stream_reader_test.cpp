// The YAML read from events straight into the arena gives the arena the value tree gives, node
// for node in both modes, and leaves to the tree every text that needs it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/value/text.h"
#include "formats/json/tree_builder.h"
#include "formats/yaml/reader.h"
#include "formats/yaml/stream_reader.h"

namespace tolvo {
namespace {

// Every node: its locator, traits, value and json2 properties.
std::vector<std::string> dump(const JsonAdapter& a) {
    std::vector<std::string> out;
    for (NodeId id = 0; id < a.document().size(); ++id) {
        std::string line = a.locator(id);
        for (const std::string& t : a.traits(id)) line += " " + t;
        if (auto v = a.default_value(id)) line += " = " + value_to_string(*v);
        for (const auto& [name, value] : a.properties(id)) line += " " + name + ":" + value_to_string(value);
        if (auto len = a.metadata(id, "length")) line += " #" + value_to_string(*len);
        out.push_back(std::move(line));
    }
    return out;
}

struct StreamCase {
    std::string label;
    std::string text;
    bool streams;  // false: the text needs the tree
};

class YamlStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(YamlStream, GivesTheTreesArena) {
    const StreamCase& c = GetParam();
    for (bool json2 : {false, true}) {
        std::optional<json::JsonDocument> streamed = yaml::stream_yaml(c.text, json2);
        ASSERT_EQ(streamed.has_value(), c.streams) << c.label;
        if (!streamed) continue;
        auto tree = yaml::read_yaml(c.text);
        ASSERT_TRUE(tree) << c.label << ": " << tree.error().text();
        auto from_tree = json_adapter_from_value(*tree, json2);
        ASSERT_TRUE(from_tree);
        const JsonAdapter from_events(std::move(*streamed));
        EXPECT_EQ(dump(from_events), dump(*from_tree)) << c.label << (json2 ? " (json2)" : "");
        EXPECT_EQ(from_events.document().keys, from_tree->document().keys) << c.label;
    }
}

std::string many_records() {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "- id: " + std::to_string(i) + "\n  name: \"n" + std::to_string(i) + "\"\n  tags: [a, b]\n";
    return text;
}

std::string wide_mapping(const std::string& last) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    return text + last + ": end\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, YamlStream,
    ::testing::Values(
        StreamCase{"mapping", "z: 1\na: 2\nm: 3\n", true},
        StreamCase{"numbers", "a: [1, -2, 3.5, .inf, -.inf, 0x1F, 0o17, 1e3, .5, 2147483648, -2147483649]\n", true},
        StreamCase{"null_bool_text", "n: ~\nb: [true, False, null, '', \"7\", '8']\ne:\n", true},
        StreamCase{"tags", "s: !!str 12\nd: 2024-01-02\nt: yes\nv: 1.2.3\nu: ! 12\nq: !!int 7\n", true},
        StreamCase{"wide_numbers", "big: 18446744073709551615\nhuge: 18446744073709551616\nneg: -9223372036854775808\n",
                   true},
        StreamCase{"block_scalars", "text: |\n  line one\n  line two\nfold: >\n  a\n  b\n", true},
        StreamCase{"long_text", "t: " + std::string(300, 'x') + "\n", true},
        StreamCase{"keys_as_written", "1: one\ntrue: yes\n~: n\n", true},
        StreamCase{"sequence", "- a\n- {b: c}\n- [d]\n- []\n- {}\n", true},
        StreamCase{"scalars_only_root", "[1, 2, 3]\n", true},
        StreamCase{"nested_arrays", "a: [[1, 2], [3, [4]]]\nb: {c: [{d: 1}, 2]}\n", true},
        StreamCase{"records", many_records(), true},
        StreamCase{"empty", "", true},
        StreamCase{"one_scalar", "plain\n", true},
        StreamCase{"document_marks", "---\na: 1\n...\n", true},
        StreamCase{"anchor_unused", "a: &x 1\nb: 2\n", true},
        StreamCase{"empty_keys", "{\n  ? foo :,\n  : bar,\n}\n", true},
        StreamCase{"quoted_merge_key", "c: {\"<<\": 1}\n", true},
        StreamCase{"wide_mapping", wide_mapping("last"), true},
        StreamCase{"alias", "base: &b {x: 1}\ncopy: *b\n", false},
        StreamCase{"merge_key", "c: {<<: {k: v}, j: 1}\n", false},
        StreamCase{"repeated_key", "a: 1\nb: 2\na: 3\n", false},
        StreamCase{"repeated_key_in_wide_mapping", wide_mapping("k3"), false},
        StreamCase{"documents", "--- 1\n--- 2\n", false},
        StreamCase{"container_key", "? [a]\n: 1\n", false},
        StreamCase{"parse_failure", "a: [1, 2\n", false},
        StreamCase{"control_character", std::string("a: b\0c", 6), false},
        StreamCase{"broken_utf8", "a: \xe9\n", false},
        StreamCase{"too_deep", std::string(128, '[') + std::string(128, ']'), false}),
    [](const auto& info) { return info.param.label; });

// A text the events decline gives, through the reader, the tree's answer or its failure.
TEST(YamlStream, DeclinedTextsReadAsTheTreeReadsThem) {
    auto merged = parse_yaml("base: &b {x: 1, y: 2}\nc:\n  <<: *b\n  y: 3\n");
    ASSERT_TRUE(merged);
    EXPECT_EQ(value_to_string(*merged->property(merged->children(0).back(), "x")), "1");
    auto failed = parse_yaml("a: *missing\n");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "unknown anchor 'missing'");
}

}  // namespace
}  // namespace tolvo
