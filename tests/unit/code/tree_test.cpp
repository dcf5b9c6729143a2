#include <gtest/gtest.h>

#include "code/tree/syntax_tree.h"

namespace tolvo {
namespace {

TreeSitterAdapter parse(std::string_view text, std::string_view extension) {
    std::expected<TreeSitterAdapter, TreeSitterError> tree = tree_from_parse(text, extension);
    EXPECT_TRUE(tree.has_value());
    return std::move(*tree);
}

TEST(SyntaxTree, PythonArenaInPreOrderWithFields) {
    const TreeSitterAdapter tree = parse("def f(x):\n    return x\n", "py");
    ASSERT_GE(tree.size(), 6u);
    EXPECT_EQ(tree.kind(0), "module");
    EXPECT_EQ(tree.start_line(0), 1u);
    EXPECT_EQ(tree.end_line(0), 3u);  // the end point lies after the final line feed
    const std::vector<std::pair<std::string_view, std::optional<std::string_view>>> expected{
        {"module", std::nullopt},        {"function_definition", std::nullopt}, {"identifier", "name"},
        {"parameters", "parameters"},    {"identifier", std::nullopt},          {"block", "body"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(tree.kind(i), expected[i].first) << i;
        EXPECT_EQ(tree.field(i), expected[i].second) << i;
    }
    const std::span<const SyntaxFieldEntry> fields = tree.field_entries(1);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(tree.field_name(fields[0]), "name");
    EXPECT_EQ(fields[0].position, 0u);
    EXPECT_EQ(tree.field_name(fields[1]), "parameters");
    EXPECT_EQ(fields[1].position, 1u);
    EXPECT_EQ(tree.field_name(fields[2]), "body");
    EXPECT_EQ(fields[2].position, 2u);
    EXPECT_EQ(tree.children(1), (std::vector<NodeId>{2, 3, 5}));
    for (NodeId id = 1; id < tree.size(); ++id) {
        EXPECT_LT(tree.node(id).parent, id);
        EXPECT_GE(tree.node(id).start_byte, tree.node(id - 1).start_byte);
    }
    EXPECT_EQ(tree.node_text(2), "f");
}

TEST(SyntaxTree, EmptyTextIsTheRootAlone) {
    const TreeSitterAdapter tree = parse("", "py");
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree.kind(0), "module");
    EXPECT_EQ(tree.node(0).start_byte, 0u);
    EXPECT_EQ(tree.node(0).end_byte, 0u);
    EXPECT_EQ(tree.start_line(0), 1u);
    EXPECT_EQ(tree.end_line(0), 1u);
    EXPECT_TRUE(tree.children(0).empty());
    EXPECT_EQ(tree.locator(0), "/");
}

TEST(SyntaxTree, GrammarTable) {
    for (std::string_view ext : {"rs", "py", "js", "mjs", "cjs", "jsx", "c", "h"}) EXPECT_TRUE(has_grammar(ext)) << ext;
    for (std::string_view ext : {"PY", "H", "ts", "cpp", "pyi", ""}) EXPECT_FALSE(has_grammar(ext)) << ext;
    EXPECT_EQ(language_id_for_extension("jsx"), 3);
    EXPECT_EQ(language_id_for_extension("txt"), 0);
    const std::expected<TreeSitterAdapter, TreeSitterError> none = tree_from_parse("x", "a\"b\n");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(), "tree-sitter: no grammar for extension \"a\\\"b\\n\"");
    EXPECT_EQ(tree_from_parse("x", "").error().text(), "tree-sitter: no grammar for extension \"\"");
}

TEST(SyntaxTree, LocatorsAndAdapterAnswers) {
    const TreeSitterAdapter tree = parse("class A:\n    x = 1\n    def run(self):\n        pass\n", "py");
    NodeId function = 0;
    for (NodeId id = 0; id < tree.size(); ++id)
        if (tree.kind(id) == "function_definition") function = id;
    ASSERT_NE(function, 0u);
    EXPECT_EQ(tree.locator(function), "/class_definition:1/block:2/function_definition:3");
    EXPECT_EQ(tree.locator(1), "/class_definition:1");
    EXPECT_EQ(tree.property(function, "name")->as_text(), "run");
    EXPECT_FALSE(tree.property(function, "returns"));
    EXPECT_FALSE(tree.name(0));
    EXPECT_EQ(tree.traits(0), (std::vector<std::string>{"module"}));
    EXPECT_TRUE(tree.contains(tree.size() - 1));
    EXPECT_FALSE(tree.contains(tree.size()));
}

TEST(SyntaxTree, BrokenCodeKeepsErrorNodes) {
    const TreeSitterAdapter tree = parse("def (:\n", "py");
    bool error = false;
    for (NodeId id = 0; id < tree.size(); ++id) error = error || tree.kind(id) == "ERROR";
    EXPECT_TRUE(error);
}

}  // namespace
}  // namespace tolvo
