#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "forges/github/adapter.h"
#include "forges/gitlab/adapter.h"

namespace tolvo {
namespace {

// The fake clients of tests/fakes, answering from a fixture of routes.
class ForgeLookups : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("forge_lookups_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "fixture.json")
            << R"({"routes": {"/rate_limit": {}, "/users/octo": {"login": "octo"},
                             "version": {}, "groups/acme": {"full_path": "acme"}}})";
        const std::string fakes = std::string(TOLVO_FIXTURES) + "/../fakes/";
        ::setenv("TOLVO_GH", (fakes + "fake_gh").c_str(), 1);
        ::setenv("TOLVO_GLAB", (fakes + "fake_glab").c_str(), 1);
        ::setenv("FAKE_FORGE_FIXTURE", (dir_ / "fixture.json").c_str(), 1);
        ::setenv("FAKE_FORGE_LOG", (dir_ / "requests.log").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};

// A name the forge does not know leaves no node behind: the next one found takes the next id.
TEST_F(ForgeLookups, GithubLoginsUnknownMakeNoNode) {
    std::expected<github::GithubAdapter, github::GithubError> adapter = github::GithubAdapter::open("github:");
    ASSERT_TRUE(adapter) << adapter.error().display();
    EXPECT_TRUE(adapter->children_named(0, "ghost").empty());
    EXPECT_TRUE(adapter->children_named(0, "ghost").empty());
    EXPECT_FALSE(adapter->contains(1));
    EXPECT_EQ(adapter->children_named(0, "octo"), std::vector<NodeId>{1});
}

TEST_F(ForgeLookups, GitlabNamesUnknownMakeNoNode) {
    std::expected<gitlab::GitlabAdapter, gitlab::GitlabError> adapter = gitlab::GitlabAdapter::open("gitlab:");
    ASSERT_TRUE(adapter) << adapter.error().display();
    EXPECT_TRUE(adapter->children_named(0, "ghost").empty());
    EXPECT_TRUE(adapter->children_named(0, "ghost").empty());
    EXPECT_FALSE(adapter->contains(1));
    EXPECT_EQ(adapter->children_named(0, "acme"), std::vector<NodeId>{1});
}

}  // namespace
}  // namespace tolvo
