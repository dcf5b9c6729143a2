#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/readers/epub/href.h"

namespace tolvo::epub {
namespace {

TEST(EpubHref, DecodesAndCutsAtTheFragment) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Text/Chapter%201.xhtml#start", "Text/Chapter 1.xhtml"},
        {"a%2fb%2Fc.xhtml", "a/b/c.xhtml"},
        {"100%.xhtml", "100%.xhtml"},
        {"x%4.xhtml#a#b", "x%4.xhtml"},
        {"bad%FF.xhtml", "bad%FF.xhtml"},
        {"caf%C3%A9.xhtml", "caf\u00e9.xhtml"},
        {"#only", ""},
    };
    for (const auto& [href, decoded] : cases) EXPECT_EQ(decode_href(href), decoded) << href;
}

TEST(EpubHref, TellsRelativeReferences) {
    for (const char* relative : {"", "ch1.xhtml", "../x.xhtml#a", "#frag", "1tel:2", "x y:z", "./tel:1"})
        EXPECT_TRUE(is_relative_href(relative)) << relative;
    for (const char* absolute : {"https://x.org/", "see://x", "/abs.xhtml", "mailto:a@b", "MAILTO:a@b", "tel:+1",
                                 "urn:isbn:1", "data:text/plain,x", "javascript:x()", "a+b.c-d:e", "a:b/c"})
        EXPECT_FALSE(is_relative_href(absolute)) << absolute;
}

TEST(EpubHref, ResolvesMemberPaths) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"OEBPS", "text/ch1.xhtml", "OEBPS/text/ch1.xhtml"},
        {"", "text/ch1.xhtml", "text/ch1.xhtml"},
        {"OEBPS", "../x.xhtml", "x.xhtml"},
        {"OEBPS", "../../x.xhtml", "x.xhtml"},
        {"a//b/", "./c/./d", "a/b/c/d"},
        {"a/b", "/c", "a/b/c"},
        {"a", "b/../../../c/", "c"},
        {"a", "", "a"},
    };
    for (const auto& [base, relative, path] : cases) EXPECT_EQ(resolve_member_path(base, relative), path) << relative;
}

struct RebaseCase {
    std::uint8_t internal;
    std::string target;
    std::string rebased;
    std::uint8_t internal_after;
};

TEST(EpubHref, RebasesLinksAndIds) {
    const std::vector<RebaseCase> cases = {
        {1, "#intro", "Text/ch1.xhtml#intro", 1},
        {0, "ch2.xhtml#s2", "Text/ch2.xhtml#s2", 1},
        {0, "../Images/p.xhtml", "Images/p.xhtml", 1},
        {0, "Part%20Two.xhtml#a%20b", "Text/Part Two.xhtml#a%20b", 1},
        {0, "https://x.org/a#b", "https://x.org/a#b", 0},
        {0, "/abs.xhtml", "/abs.xhtml", 0},
        {0, "tel:123", "tel:123", 0},
        {0, "MAILTO:a@b", "MAILTO:a@b", 0},
    };
    for (const RebaseCase& c : cases) {
        DraftBlock block = draft::Ref{c.internal, std::nullopt, c.target};
        rebase_block(block, "Text/ch1.xhtml", "Text/");
        const draft::Ref& ref = std::get<draft::Ref>(block);
        EXPECT_EQ(ref.target, c.rebased) << c.target;
        EXPECT_EQ(ref.internal, c.internal_after) << c.target;
    }
    DraftBlock anchor = draft::Anchor{"s2"};
    rebase_block(anchor, "Text/ch1.xhtml", "Text/");
    EXPECT_EQ(std::get<draft::Anchor>(anchor).id, "Text/ch1.xhtml#s2");
    DraftBlock id = draft::Id{"p1"};
    rebase_block(id, "Text/ch1.xhtml", "Text/");
    EXPECT_EQ(std::get<draft::Id>(id).id, "Text/ch1.xhtml#p1");
    DraftBlock callout = draft::Callout{kNoteKindOpen, false, std::nullopt, "fn1"};
    rebase_block(callout, "Text/ch1.xhtml", "Text/");
    EXPECT_EQ(std::get<draft::Callout>(callout).id, "fn1");
}

}  // namespace
}  // namespace tolvo::epub
