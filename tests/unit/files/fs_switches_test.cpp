#include "files/fs/adapter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tolvo {
namespace {

std::vector<std::string> names(const FsAdapter& fs) {
    std::vector<std::string> out;
    for (NodeId id = 1; id < fs.paths().size(); ++id) out.push_back(*fs.name(id));
    return out;
}

TEST(FsSwitches, HiddenEntriesAndIgnoreFilesAsAsked) {
    const std::filesystem::path root = std::filesystem::path(testing::TempDir()) / "fs_switches";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / ".hidden");
    std::ofstream(root / ".gitignore") << "*.log\n";
    std::ofstream(root / "a.log") << "";
    std::ofstream(root / "b.txt") << "";
    struct Case {
        bool hidden, ignore_files;
        std::vector<std::string> names;
    } cases[] = {
        {false, true, {"b.txt"}},
        {false, false, {"a.log", "b.txt"}},
        {true, true, {".gitignore", ".hidden", "b.txt"}},
        {true, false, {".gitignore", ".hidden", "a.log", "b.txt"}},
    };
    for (const Case& c : cases) {
        std::expected<FsAdapter, int> fs = FsAdapter::open(root.string(), c.hidden, c.ignore_files);
        ASSERT_TRUE(fs.has_value());
        EXPECT_EQ(names(*fs), c.names) << c.hidden << c.ignore_files;
    }
    EXPECT_EQ(FsAdapter::open((root / "missing").string()).error(), ENOENT);
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tolvo
