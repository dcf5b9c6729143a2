// Every test program makes its files in a folder of its own, made in the temporary folder when the
// program starts and removed with all it holds when it ends: `testing::TempDir()` names it, so that
// no test writes a fixed name into the folder the user and other programs share.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace {

class OwnTemporaryFolder final : public testing::Environment {
public:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "tolvo-unit-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        ::setenv("TEST_TMPDIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (folder_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::string folder_;
};

[[maybe_unused]] testing::Environment* const g_folder = testing::AddGlobalTestEnvironment(new OwnTemporaryFolder);

}  // namespace
