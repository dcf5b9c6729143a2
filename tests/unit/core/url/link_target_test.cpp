#include "core/url/link_target.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tolvo
