#include "core/url/link_target.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace tolvo {
namespace {

struct NormalCase {
    const char* text;
    const char* normal;
};

TEST(LinkTarget, NormalizesAbsolutePathsOnly) {
    const NormalCase cases[] = {
        {"/a/./b/../c/", "/a/c/"}, {"/..", "/"}, {"//a//b", "/a/b"}, {"/", "/"}, {"/a/b/..", "/a"},
        {"notes.txt", "notes.txt"}, {"", ""}, {"../x", "../x"}, {"http://Example.com/a", "http://Example.com/a"},
    };
    for (const NormalCase& c : cases) EXPECT_EQ(normalize_link_target(c.text), c.normal) << c.text;
    EXPECT_FALSE(is_url("https://example.com/"));
}

struct ResolveCase {
    const char* target;
    std::optional<std::string_view> base;
    const char* resolved;
};

TEST(LinkTarget, ReadsTargetsAgainstAPathBase) {
    const ResolveCase cases[] = {
        {"img/x.png", "/site/docs/page.html", "/site/docs/img/x.png"},
        {"img/x.png", "/site/docs/", "/site/docs/img/x.png"},
        {"/abs", "/site/page", "/abs"},
        {"../b.json", "/data/sub/a.json", "/data/b.json"},
        {"", "/data/a.json", "/data/"},
        {"b.json", std::nullopt, "b.json"},
        {"b.json", "relative/a.json", "b.json"},
    };
    for (const ResolveCase& c : cases) EXPECT_EQ(resolve_link_target(c.target, c.base), c.resolved) << c.target;
}

TEST(LinkTarget, AbsolutizesLocalTargets) {
    char* cwd = ::getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    const std::string here = std::string(cwd) == "/" ? "" : cwd;
    ::free(cwd);
    EXPECT_EQ(absolutize_link_target("./a/../b"), here + "/b");
    EXPECT_EQ(absolutize_link_target("."), here.empty() ? "/" : here);
    EXPECT_EQ(absolutize_link_target("no-such-file-here.txt"), "no-such-file-here.txt");
    EXPECT_EQ(absolutize_link_target("/x/./y/"), "/x/y/");
}

}  // namespace
}  // namespace tolvo
