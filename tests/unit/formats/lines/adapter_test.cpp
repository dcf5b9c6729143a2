#include <gtest/gtest.h>

#include "formats/lines/adapter.h"

namespace tolvo {
namespace {

struct SplitCase {
    std::string text;
    std::vector<std::string> lines;
};

class LinesSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LinesSplit, Lines) {
    auto a = LinesAdapter::open(GetParam().text);
    EXPECT_EQ(a.lines(), GetParam().lines);
    EXPECT_EQ(a.children(0).size(), GetParam().lines.size());
    EXPECT_EQ(a.metadata(0, "n-lines")->as_int(), static_cast<std::int64_t>(GetParam().lines.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, LinesSplit,
                         ::testing::Values(SplitCase{"", {}}, SplitCase{"a\nb\n", {"a", "b"}},
                                           SplitCase{"a\r\nb", {"a", "b"}}, SplitCase{"a\rb\n", {"a\rb"}},
                                           SplitCase{"\n\n", {"", ""}}, SplitCase{"x", {"x"}},
                                           SplitCase{"a\n\r\n", {"a", ""}}));

TEST(LinesAdapter, NodesAndMetadata) {
    auto a = LinesAdapter::open("first\n \t\nthird\n\xE3\x80\x80\n");
    EXPECT_EQ(a.children(0), (std::vector<NodeId>{1, 2, 3, 4}));
    EXPECT_TRUE(a.children(1).empty());
    EXPECT_FALSE(a.name(0));
    EXPECT_EQ(a.name(3), std::optional<std::string>("line"));
    EXPECT_FALSE(a.parent(0));
    EXPECT_EQ(a.parent(3), std::optional<NodeId>(0));
    EXPECT_EQ(a.traits(2), (std::vector<std::string>{"blank"}));
    EXPECT_EQ(a.traits(4), (std::vector<std::string>{"blank"}));  // ideographic space
    EXPECT_TRUE(a.traits(1).empty());
    EXPECT_TRUE(a.metadata(2, "blank")->as_bool());
    EXPECT_FALSE(a.metadata(3, "blank")->as_bool());
    EXPECT_EQ(a.metadata(3, "n")->as_int(), 3);
    EXPECT_EQ(a.metadata(0, "n-blank")->as_int(), 2);
    EXPECT_FALSE(a.metadata(0, "n"));
    EXPECT_FALSE(a.metadata(3, "n-lines"));
    EXPECT_EQ(a.default_value(2)->as_text(), " \t");
    EXPECT_FALSE(a.default_value(0));
    EXPECT_EQ(a.locator(0), "/");
    EXPECT_EQ(a.locator(3), "/line[3]");
    EXPECT_EQ(a.property_metadata_keys(0), (std::vector<std::string_view>{"n-lines", "n-blank"}));
    EXPECT_EQ(a.property_metadata_keys(5), (std::vector<std::string_view>{"n", "blank"}));
    EXPECT_FALSE(a.declares_references());
    EXPECT_TRUE(a.walks_for_references());
    EXPECT_FALSE(a.property(1, "n"));
    EXPECT_EQ(a.children_named(0, "line").size(), 4u);
}

TEST(LinesAdapter, IdsPastTheLastLineAreNoMembers) {
    auto a = LinesAdapter::open("a\nb\n");
    EXPECT_TRUE(a.contains(0));
    EXPECT_TRUE(a.contains(2));
    EXPECT_FALSE(a.contains(3));
    EXPECT_FALSE(a.contains(1u << 20));
    EXPECT_FALSE(a.default_value(3));
    EXPECT_TRUE(a.traits(3).empty());
    EXPECT_FALSE(a.metadata(3, "blank"));
}

}  // namespace
}  // namespace tolvo
