// The compound-file reader: the directory walk, streams by path, and damage.
#include <gtest/gtest.h>

#include "support/compound_file.h"

namespace tolvo::cfb {
namespace {

using test::compound;
using test::put32;
using test::TestEntry;

TEST(CompoundFile, WalksDepthFirstAndReadsByPath) {
    // root: [B, Store]; Store: [a, c]; entries are 1-based in the directory
    std::string big(1500, 'x');
    const std::string file = compound({{"B", 2, 0xFFFFFFFF, 2, 0xFFFFFFFF, "bee"},
                                       {"Store", 1, 0xFFFFFFFF, 0xFFFFFFFF, 4, ""},
                                       {"a", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, big},
                                       {"c", 2, 3, 0xFFFFFFFF, 0xFFFFFFFF, "sea"}},
                                      1);
    auto opened = cfb::CompoundFile::open(file);
    ASSERT_TRUE(opened) << opened.error().message;
    std::vector<std::string> paths;
    for (const cfb::CfbEntry& e : opened->entries()) paths.push_back(e.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/B", "/Store", "/Store/a", "/Store/c"}));
    EXPECT_EQ(opened->read("/store/A").value_or(""), big);
    EXPECT_EQ(opened->read("/Store/c").value_or(""), "sea");
    EXPECT_FALSE(opened->read("/Store"));
    EXPECT_FALSE(opened->read("/c"));
}

TEST(CompoundFile, DamageIsAnErrorOrSkipped) {
    const std::string good = compound({{"S", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, std::string(1100, 'y')}}, 1);
    // the stream's chain: sectors 2, 3, 4 after the FAT (0) and the directory (1)
    std::string looped = good;
    put32(looped, 512 + 4 * 3, 2);
    auto file = cfb::CompoundFile::open(looped);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->read("/S").error().message, "a sector chain loops");
    std::string past = good;
    put32(past, 512 + 4 * 3, 7777);
    EXPECT_EQ(cfb::CompoundFile::open(past)->read("/S").error().message,
              "a chain reaches sector 7777, past the end of the file");
    // an entry that is its own sibling is met once
    const std::string self = compound({{"S", 2, 1, 1, 0xFFFFFFFF, "z"}}, 1);
    EXPECT_EQ(cfb::CompoundFile::open(self)->entries().size(), 1U);

    EXPECT_EQ(cfb::CompoundFile::open(good.substr(0, 300)).error().message, "the header is cut short");
    EXPECT_EQ(cfb::CompoundFile::open("not a compound file").error().message, "no compound-file signature");
    std::string order = good;
    order[28] = 'x';
    EXPECT_FALSE(cfb::CompoundFile::open(order));
    std::string version = good;
    version[26] = 4;  // sectors of 512 bytes belong to version 3
    EXPECT_FALSE(cfb::CompoundFile::open(version));
    std::string rootless = good;
    rootless[1024 + 66] = 1;
    EXPECT_EQ(cfb::CompoundFile::open(rootless).error().message, "the directory has no root entry");
}

}  // namespace
}  // namespace tolvo::cfb
