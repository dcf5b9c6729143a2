// The vemra tree's locators and reference resolution, which queries show
// only in part: each row names a node by its locator.
#include <gtest/gtest.h>

#include <string>

#include "core/value/value.h"
#include "libs/vemra/adapter/adapter.h"

namespace tolvo::vemra {
namespace {

const char* kText =
    "@@@!koine@2\n"
    "one\n\n"
    "two @^(n1) @>(n1) @>(later)\n\n"
    "@^\nnote\n^@(n1)\n\n"
    "@^\nsecond\n^@(later)\n";

VemraAdapter open_text() {
    auto adapter = open_vemra_text(kText, "/nonexistent-c/t.vmd");
    EXPECT_TRUE(adapter.has_value());
    return std::move(*adapter);
}

std::optional<NodeId> by_locator(const VemraAdapter& a, std::string_view locator) {
    std::vector<NodeId> stack{a.root()};
    while (!stack.empty()) {
        NodeId n = stack.back();
        stack.pop_back();
        if (a.locator(n) == locator) return n;
        for (NodeId c : a.children(n)) stack.push_back(c);
    }
    return std::nullopt;
}

TEST(VemraTree, Locators) {
    VemraAdapter a = open_text();
    std::vector<std::string> all;
    std::vector<NodeId> stack{a.root()};
    while (!stack.empty()) {
        NodeId n = stack.back();
        stack.erase(stack.end() - 1);
        all.push_back(a.locator(n));
        auto kids = a.children(n);
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    EXPECT_EQ(all, (std::vector<std::string>{"/", "/paragraph[1]", "/paragraph[2]", "/paragraph[2]/footnote",
                                             "/paragraph[2]/ref[1]", "/paragraph[2]/ref[2]", "/footnote(n1)",
                                             "/footnote(n1)/paragraph", "/footnote(later)",
                                             "/footnote(later)/paragraph"}));
}

TEST(VemraTree, RootAndReferences) {
    VemraAdapter a = open_text();
    EXPECT_EQ(a.name(a.root()), std::nullopt);
    EXPECT_TRUE(a.traits(a.root()).empty());
    EXPECT_EQ(a.metadata(a.root(), "dialect-version")->as_text(), "2");
    NodeId deixis = *by_locator(a, "/paragraph[2]/footnote");
    NodeId note = *by_locator(a, "/footnote(n1)");
    NodeId later_ref = *by_locator(a, "/paragraph[2]/ref[2]");
    EXPECT_EQ(a.resolve(deixis, "target", std::nullopt), note);
    EXPECT_EQ(a.resolve(deixis, "target", "footnote"), note);
    EXPECT_EQ(a.resolve(deixis, "target", "paragraph"), std::nullopt);
    EXPECT_EQ(a.resolve(note, "onym", std::nullopt), note);
    EXPECT_EQ(a.resolve(note, "lemma", std::nullopt), std::nullopt);
    // "ref" takes an onym: it resolves against a later onym too.
    EXPECT_EQ(a.resolve(later_ref, "param", std::nullopt), by_locator(a, "/footnote(later)"));
    EXPECT_EQ(a.backlinks(note), (std::vector<Link>{{"footnote", deixis}, {"ref", *by_locator(a, "/paragraph[2]/ref[1]")}}));
    EXPECT_EQ(a.default_value(deixis)->as_text(), "note");
    EXPECT_EQ(a.children(999), std::vector<NodeId>{});
    EXPECT_EQ(a.locator(999), "/");
}

// A table of many rows fills many pages of the node arena: every node stays
// where its parent and its locator say, and keeps its own name and text.
TEST(VemraTree, ALargeTableKeepsEveryNodeInPlace) {
    std::string text = "@@@!solmira\n@+\n";
    for (int r = 0; r < 40; ++r) text += "a" + std::to_string(r) + " | b" + std::to_string(r) + "\n";
    text += "+@\n";
    auto opened = open_vemra_text(text, "/nonexistent-c/t.vmd");
    ASSERT_TRUE(opened.has_value());
    const VemraAdapter& a = *opened;
    EXPECT_EQ(a.parent(a.root()), std::nullopt);
    EXPECT_EQ(a.name(a.root()), std::nullopt);
    std::size_t nodes = 0;
    std::vector<NodeId> stack{a.root()};
    while (!stack.empty()) {
        NodeId n = stack.back();
        stack.pop_back();
        ++nodes;
        for (NodeId c : a.children(n)) {
            EXPECT_EQ(a.parent(c), n);
            EXPECT_EQ(by_locator(a, a.locator(c)), c) << a.locator(c);
            stack.push_back(c);
        }
    }
    // The root, the table, and a row of two cells of one paragraph each per line.
    EXPECT_EQ(nodes, 2u + 40u * 5u);
    NodeId table = a.children(a.root()).at(0);
    NodeId last_row = a.children(table).at(39);
    NodeId cell = a.children(last_row).at(1);
    NodeId paragraph = a.children(cell).at(0);
    EXPECT_EQ(a.name(paragraph), "paragraph");
    EXPECT_EQ(a.name(cell), a.name(a.children(a.children(table).at(0)).at(0)));
    ASSERT_TRUE(a.property(paragraph, "text"));
    EXPECT_EQ(a.property(paragraph, "text")->as_text(), "b39");
    ASSERT_TRUE(a.property(cell, "sim") && a.name(cell));
    EXPECT_EQ(a.property(cell, "sim")->as_text(), *a.name(cell));
}

// Node texts are kept in the node up to eight bytes and in the tree's pages
// beyond, a text equal to the one before it once; every text reads back as
// given however many are added after it.
TEST(VemraTree, NodeTextsReadBackAsKept) {
    EXPECT_LE(sizeof(VemraNode), 40u);
    VemraNodeArena arena;
    std::vector<std::string> given{"", "a", "12345678", "123456789", "123456789", std::string(300, 'x'),
                                   std::string(256, 'y'), std::string(257, 'z'), "a"};
    for (int i = 0; i < 3000; ++i) given.push_back("text number " + std::to_string(i) + std::string(i % 97, '.'));
    std::vector<VemraNodeText> kept;
    for (const std::string& text : given) kept.push_back(arena.keep_text(text));
    for (std::size_t i = 0; i < given.size(); ++i) EXPECT_EQ(kept[i].view(), given[i]) << i;
    EXPECT_EQ(kept[3].view().data(), kept[4].view().data());
    EXPECT_NE(kept[5].view().data(), kept[6].view().data());
}

std::string shown(const std::optional<Value>& v) {
    if (!v) return "-";
    if (v->is_text()) return "'" + v->as_text() + "'";
    if (v->is_int()) return std::to_string(v->as_int());
    if (v->is_bool()) return v->as_bool() ? "true" : "false";
    if (v->is_list()) {
        std::string out = "[";
        for (const Value& item : v->as_list()) out += shown(item) + ",";
        return out + "]";
    }
    return "kind " + std::to_string(static_cast<int>(v->kind()));
}

// Every node in document order with its parent, name, traits, properties,
// default value and links.
std::string whole_tree(const VemraAdapter& a) {
    std::string out;
    std::vector<NodeId> stack{a.root()};
    while (!stack.empty()) {
        NodeId n = stack.back();
        stack.pop_back();
        out += a.locator(n) + " <" + (a.parent(n) ? a.locator(*a.parent(n)) : "") + "> " + a.name(n).value_or("") + " [";
        for (const std::string& trait : a.traits(n)) out += trait + ",";
        out += "]";
        for (const char* key : {"text", "grammata", "sim", "symbol", "onym", "taxis", "genoses", "param", "value"})
            out += std::string(" ") + key + "=" + shown(a.property(n, key));
        out += " default=" + shown(a.default_value(n)) + " links=" + std::to_string(a.links(n).size()) + "\n";
        std::vector<NodeId> children = a.children(n);
        for (auto c = children.rbegin(); c != children.rend(); ++c) stack.push_back(*c);
    }
    return out;
}

// The rows and cells a table's shorthand and padding make are kept small
// while the document is opened; the tree is the same as with full blocks.
class PlainCellTrees : public ::testing::TestWithParam<std::string> {};
TEST_P(PlainCellTrees, MatchTheFullCells) {
    auto plain = open_vemra_text(GetParam(), "/nonexistent-c/t.vmd", kMaxVemraNodes, true);
    auto full = open_vemra_text(GetParam(), "/nonexistent-c/t.vmd", kMaxVemraNodes, false);
    ASSERT_EQ(plain.has_value(), full.has_value());
    if (!plain) {
        EXPECT_EQ(plain.error().display(), full.error().display());
        return;
    }
    EXPECT_EQ(whole_tree(*plain), whole_tree(*full));
    EXPECT_NE(whole_tree(*plain).find("cell"), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(
    Tables, PlainCellTrees,
    ::testing::Values(
        // Header rows, a body, an empty cell, outer bars.
        "@@@!solmira\n@+\nh1 | h2 | h3\n---|---|---\n| a | | c |\nd | e | f\n+@\n",
        // One column, so a row per line.
        "@@@!solmira\n@+\nh\n---\na\nb\n\nc\n+@\n",
        // A column span, a row span carried down, and a short row padded.
        "@@@!solmira\n@+\nh1 | h2 | h3\n---\n@+>(2) wide | x\n@+_(2) tall | y | z\nq\n+@\n",
        // Inline spans with classes in cells, a caption, a subscription, numbered tables.
        "@@@!solmira\n@+() Caption\na @* b *@.key c | @/ it /@ d\n---\nx @* y *@ | plain\n+@ below\n\n@+()\nx | y\n+@\n",
        // An explicit row of explicit cells beside shorthand, a table nested in a cell.
        "@@@!solmira\n@+\nh | i\n---\n@+-\n@+:\n@+\nin | ner\n+@\n:+@\n@+:\nz\n:+@\n-+@\nlast | row\n+@\n",
        // An explicit row padded with a cell; a header row written out in full.
        "@@@!solmira\n@+\n@+=\n@+:\nh\n:+@\n@+:\ni\n:+@\n=+@\n@+-\n@+:\nonly\n:+@\n-+@\nx | y\n+@\n",
        // A fault the tables report reads the same.
        "@@@!solmira\n@+\na | b\n---\n@+>(3) too wide | x\n+@\n"));

// The budget is counted in tree nodes: a document of exactly the budget
// opens, one node more is refused whole with a message naming the budget.
TEST(VemraTree, ADocumentPastTheNodeBudgetIsRefused) {
    std::string text = "@@@!solmira\n@+\n";
    for (int r = 0; r < 40; ++r) text += "a" + std::to_string(r) + " | b" + std::to_string(r) + "\n";
    text += "+@\n";
    constexpr std::size_t kNodes = 2 + 40 * 5;
    auto fits = open_vemra_text(text, "/nonexistent-c/t.vmd", kNodes);
    ASSERT_TRUE(fits.has_value());
    EXPECT_EQ(fits->children(fits->children(fits->root()).at(0)).size(), 40u);
    auto refused = open_vemra_text(text, "/nonexistent-c/t.vmd", kNodes - 1);
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(refused.error().not_a_document);
    EXPECT_EQ(refused.error().display(), "the document makes more than 201 nodes, the most one document may have");
}

TEST(VemraTree, ErrorsNameTheFileOpened) {
    auto bad = open_vemra_text("@@@!koine\n@/x\n", "/nonexistent-c/book.vmd");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().display(), "/nonexistent-c/book.vmd:2:4: unmatched sim `@/` (episim not found)");
    auto bare = open_vemra_text("@@@!koine\n@/x\n", "");
    ASSERT_FALSE(bare.has_value());
    EXPECT_EQ(bare.error().display(), "<memory>.vmd:2:4: unmatched sim `@/` (episim not found)");
}

}  // namespace
}  // namespace tolvo::vemra
