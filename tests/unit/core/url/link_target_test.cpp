#include "core/url/link_target.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace tolvo {
namespace {

struct NormalCase {
    const char* text;
    const char* normal;
};

TEST(LinkTarget, NormalizesUrlsAndAbsolutePaths) {
    const NormalCase cases[] = {
        {"/a/./b/../c/", "/a/c/"}, {"/..", "/"}, {"//a//b", "/a/b"}, {"/", "/"}, {"/a/b/..", "/a"},
        {"notes.txt", "notes.txt"}, {"", ""}, {"../x", "../x"},
        {"HTTPS://Example.COM:443/a/../b?q#frag", "https://example.com/b?q"},
        {"http://Example.com/a", "http://example.com/a"},
        {"mailto:Ann@Example.com#x", "mailto:Ann@Example.com"},
        {"file:///tmp/x", "file:///tmp/x"},
    };
    for (const NormalCase& c : cases) EXPECT_EQ(normalize_link_target(c.text), c.normal) << c.text;
}

TEST(LinkTarget, UrlsHaveAHostOrCannotBeABase) {
    for (const char* url : {"https://example.com/", "mailto:a@b", "urn:isbn:1", "ssh://host"})
        EXPECT_TRUE(is_url(url)) << url;
    for (const char* other : {"file:///x", "C:/x", "/abs", "notes.txt", "", "http://exa mple/", "a/b:c"})
        EXPECT_FALSE(is_url(other)) << other;
}

struct ResolveCase {
    const char* target;
    std::optional<std::string_view> base;
    const char* resolved;
};

TEST(LinkTarget, ReadsTargetsAgainstABase) {
    const ResolveCase cases[] = {
        {"img/x.png", "/site/docs/page.html", "/site/docs/img/x.png"},
        {"img/x.png", "/site/docs/", "/site/docs/img/x.png"},
        {"/abs", "/site/page", "/abs"},
        {"../b.json", "/data/sub/a.json", "/data/b.json"},
        {"", "/data/a.json", "/data/"},
        {"b.json", std::nullopt, "b.json"},
        {"b.json", "relative/a.json", "b.json"},
        {"img/x.png", "https://example.com/docs/page.html", "https://example.com/docs/img/x.png"},
        {"#top", "https://example.com/page?q#old", "https://example.com/page?q"},
        {"https://Other.org/x#y", "/site/", "https://other.org/x"},
        {"x", "mailto:a@b", "x"},
    };
    for (const ResolveCase& c : cases) EXPECT_EQ(resolve_link_target(c.target, c.base), c.resolved) << c.target;
}

TEST(LinkTarget, AbsolutizesAgainstTheWorkingDirectory) {
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    const std::string cwd = buffer;
    const std::string root = cwd == "/" ? "" : cwd;
    EXPECT_EQ(absolutize_link_target("./a/../b"), root + "/b");
    EXPECT_EQ(absolutize_link_target("."), cwd);
    EXPECT_EQ(absolutize_link_target("no-such-entry-here.txt"), "no-such-entry-here.txt");
    EXPECT_EQ(absolutize_link_target(""), "");
    EXPECT_EQ(absolutize_link_target("/x/./y"), "/x/y");
    EXPECT_EQ(absolutize_link_target("ssh://Host/a/../b"), "ssh://Host/b");
    EXPECT_EQ(absolutize_link_target("HTTP://Host/a/../b#f"), "http://host/b");
}

}  // namespace
}  // namespace tolvo
