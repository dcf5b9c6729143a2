#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "libs/plexadon/bond_file.h"

namespace tolvo::plexadon {
namespace {

namespace fs = std::filesystem;

class BondLoad : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bond-load-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path p = root_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
        return p;
    }
    fs::path root_;
};

// A file reached through a link reads its includes beside the link's
// target, and the target heads the include list, so a cycle names it.
TEST_F(BondLoad, ALinkedFileResolvesBesideItsTarget) {
    write("real/inc.nodix", "Abk.\n");
    const fs::path target = write("real/main.nodix", "Mr.\n#!include inc.nodix\n");
    fs::create_directories(root_ / "elsewhere");
    fs::create_symlink(target, root_ / "elsewhere" / "link.nodix");
    auto set = load_bond_file((root_ / "elsewhere" / "link.nodix").string());
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(set->literals(), (std::vector<std::string>{"Mr.", "Abk."}));

    const fs::path self = write("real/self.nodix", "#!include self.nodix\n");
    fs::create_symlink(self, root_ / "elsewhere" / "self-link.nodix");
    auto cycle = load_bond_file((root_ / "elsewhere" / "self-link.nodix").string());
    ASSERT_FALSE(cycle);
    EXPECT_EQ(cycle.error(), "line 1: #!include self.nodix: include cycle through " + fs::canonical(self).string());
}

// A relative path is read from the working folder; its includes from its own.
TEST_F(BondLoad, RelativePathsReadFromTheWorkingFolder) {
    write("dir/inc.nodix", "z.\n");
    write("dir/main.nodix", "#!include inc.nodix\n");
    write("inc.nodix", "wrong.\n");
    const fs::path before = fs::current_path();
    fs::current_path(root_);
    auto set = load_bond_file("dir/main.nodix");
    fs::current_path(before);
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(set->literals(), (std::vector<std::string>{"z."}));
}

}  // namespace
}  // namespace tolvo::plexadon
