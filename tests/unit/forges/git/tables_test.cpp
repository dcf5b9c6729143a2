// The blocks a large tree's nodes and listing texts are kept in: what was kept stays where it is,
// unchanged, while more is kept after it across blocks, and a return to a mark drops only what
// came after it.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "forges/git/adapter.h"

namespace tolvo::git {
namespace {

std::string text_of(std::size_t n) {
    return std::to_string(n) + std::string(n % 700, static_cast<char>('a' + n % 26)) + '\0';
}

TEST(GitTextArena, TextsStayPutAcrossBlocks) {
    GitTextArena arena;
    std::vector<std::string_view> kept;
    // Several large blocks' worth, a text larger than a block among them.
    for (std::size_t n = 0; n < 20000; ++n) kept.push_back(arena.keep(text_of(n)));
    const std::string huge(5 << 20, 'h');
    const std::string_view big = arena.keep(huge);
    kept.push_back(arena.keep("after"));
    for (std::size_t n = 0; n < 20000; ++n) ASSERT_EQ(kept[n], text_of(n)) << n;
    EXPECT_EQ(big, huge);
    EXPECT_EQ(kept.back(), "after");
}

TEST(GitTextArena, ATruncationDropsOnlyWhatCameAfter) {
    for (const std::size_t before : {std::size_t{3}, std::size_t{9000}}) {
        GitTextArena arena;
        std::vector<std::string_view> kept;
        for (std::size_t n = 0; n < before; ++n) kept.push_back(arena.keep(text_of(n)));
        const GitTextArena::Mark mark = arena.mark();
        // Dropped texts within the mark's block and in blocks after it.
        for (std::size_t n = 0; n < 9000; ++n) arena.keep(std::string(300, 'x'));
        arena.truncate(mark);
        for (std::size_t n = 0; n < 9000; ++n) kept.push_back(arena.keep(text_of(before + n)));
        for (std::size_t n = 0; n < kept.size(); ++n) ASSERT_EQ(kept[n], text_of(n)) << before << " " << n;
    }
}

TEST(GitTextArena, AnEmptyTextKeepsNothing) {
    // Before any block, after a return to the empty mark, and between texts.
    GitTextArena arena;
    EXPECT_EQ(arena.keep(""), "");
    const GitTextArena::Mark empty = arena.mark();
    arena.keep("first");
    arena.truncate(empty);
    EXPECT_EQ(arena.keep(std::string_view{}), "");
    const std::string_view again = arena.keep("again");
    EXPECT_EQ(arena.keep(""), "");
    EXPECT_EQ(arena.keep("next"), "next");
    EXPECT_EQ(again, "again");
}

TEST(GitNodeTable, NodesStayPutAcrossBlocksAndATruncation) {
    GitNodeTable table;
    std::vector<const GitNode*> at;
    constexpr std::size_t kMany = 3 * (std::size_t{1} << 15) + 5;
    for (std::size_t n = 0; n < kMany; ++n) {
        GitNode node;
        node.parent = n;
        at.push_back(&table.emplace_back(node));
    }
    ASSERT_EQ(table.size(), kMany);
    for (std::size_t n = 0; n < kMany; ++n) {
        ASSERT_EQ(&table[n], at[n]);
        ASSERT_EQ(table[n].parent, n);
    }
    table.truncate(40000);
    EXPECT_EQ(table.size(), 40000U);
    GitNode next;
    next.parent = 7;
    EXPECT_EQ(&table.emplace_back(next), at[40000]);
    EXPECT_EQ(table[40000].parent, 7U);
    EXPECT_EQ(table[39999].parent, 39999U);
}

}  // namespace
}  // namespace tolvo::git
