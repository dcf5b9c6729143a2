#include "core/adapter/reference_parts.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

struct FragmentCase {
    const char* reference;
    const char* base;
    std::optional<std::string> fragment;
    const char* joined;
};

TEST(ReferenceParts, SplitsAtTheFirstHashAndJoinsBack) {
    const FragmentCase cases[] = {
        {"other.json#/a/b", "other.json", "/a/b", "other.json#/a/b"},
        {"page.html#a#b", "page.html", "a#b", "page.html#a#b"},
        {"page.html#", "page.html", std::nullopt, "page.html"},
        {"#top", "", "top", "#top"},
        {"page.html", "page.html", std::nullopt, "page.html"},
        {"", "", std::nullopt, ""},
    };
    for (const FragmentCase& c : cases) {
        const ReferenceParts parts = split_fragment(c.reference);
        EXPECT_EQ(parts.base, c.base) << c.reference;
        EXPECT_EQ(parts.fragment, c.fragment) << c.reference;
        EXPECT_EQ(join_fragment(parts), c.joined) << c.reference;
    }
}

}  // namespace
}  // namespace tolvo
