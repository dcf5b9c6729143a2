#include <gtest/gtest.h>

#include "support/stored_zip.h"
#include "text/readers/uof/parts.h"

namespace tolvo {
namespace {

const std::string kDocument =
    "<uof:UOF xmlns:uof=\"u\"><uof:文字处理><字:主体><字:段落><字:文本串>x</字:文本串></字:段落></字:主体>"
    "</uof:文字处理></uof:UOF>";

struct LoadCase {
    const char* what;
    std::string bytes;
    std::string error;  // empty: loads
};

class UofLoading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(UofLoading, LoadsOrFailsWithItsMessage) {
    const LoadCase& c = GetParam();
    std::expected<std::string, UofError> loaded = load_uof_xml(c.bytes);
    EXPECT_EQ(sniff_uof(c.bytes), c.error.empty()) << c.what;
    if (c.error.empty()) {
        ASSERT_TRUE(loaded) << c.what << ": " << loaded.error().display();
    } else {
        ASSERT_FALSE(loaded) << c.what;
        EXPECT_EQ(loaded.error().display().substr(0, c.error.size()), c.error) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UofLoading,
    ::testing::Values(
        LoadCase{"a prefixed root", kDocument, ""},
        LoadCase{"an unprefixed root", "<UOF/>", ""},
        LoadCase{"the marker past byte 4096", "<r>" + std::string(4100, ' ') + "<uof:UOF/></r>",
                 "not a UOF document: the root is not uof:UOF"},
        LoadCase{"P alone", "P", "not a UOF document: the root is not uof:UOF"},
        LoadCase{"empty", "", "not a UOF document: the root is not uof:UOF"},
        LoadCase{"PK junk", "PK junk", "not a UOF package: "},
        LoadCase{"no candidate", test::stored_zip({{"a.XML", kDocument}, {"b.txt", kDocument}}),
                 "not a UOF document: the package holds no UOF document"},
        LoadCase{"candidates without the marker", test::stored_zip({{"uof.xml", "<a/>"}}),
                 "not a UOF document: the package holds no UOF document"},
        LoadCase{"a uot candidate", test::stored_zip({{"a.XML", "<a/>"}, {"t.uot", kDocument}}), ""}));

TEST(UofLoading, PreferredNamesAreTriedFirst) {
    const std::string data = test::stored_zip({{"x.xml", "<UOF>first</UOF>"}, {"d/content.xml", "<UOF>second</UOF>"}});
    std::expected<std::string, UofError> loaded = load_uof_xml(data);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, "<UOF>second</UOF>");
}

TEST(UofLoading, AnEncryptedCandidateEndsTheRead) {
    std::string data = test::stored_zip({{"uof.xml", kDocument}});
    data[6] = 1;
    data[data.find("PK\x01\x02") + 8] = 1;
    std::expected<std::string, UofError> loaded = load_uof_xml(data);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().display().rfind("not a UOF package: member uof.xml cannot be opened", 0), 0u);
}

TEST(UofSets, NumberingsLinksAndBookmarks) {
    const std::string text =
        "<r><自动编号 标识符=\"a\"><级别><项目符号/></级别></自动编号>"
        "<自动编号 标识符=\"b\"><级别><级别><项目符号/></级别></级别></自动编号>"
        "<自动编号 标识符=\"c\"><项目符号/><级别/></自动编号>"
        "<超级链接 链源=\"s\"/><超级链接 链源=\"t\" 链宿=\"x&amp;y\"/>"
        "<文本位置 区域引用=\"r0\"/><书签 名称=\"m\"><文本位置 区域引用=\"r1\"/></书签>"
        "<段落式样 标识符=\"S\"><大纲级别>1</大纲级别></段落式样><段落式样 标识符=\"S\"><大纲级别>4</大纲级别></段落式样>"
        "<主体/><自动编号 标识符=\"late\"><级别/></自动编号></r>";
    std::expected<uof::UofSets, UofError> sets = uof::read_uof_sets(text);
    ASSERT_TRUE(sets);
    EXPECT_EQ(sets->numbering_bullets, (std::unordered_map<std::string, bool>{{"a", true}, {"b", false}, {"c", false}}));
    EXPECT_EQ(sets->link_targets, (std::unordered_map<std::string, std::string>{{"t", "x&y"}}));
    EXPECT_EQ(sets->bookmark_names, (std::unordered_map<std::string, std::string>{{"r1", "m"}}));
    EXPECT_EQ(sets->style_levels.at("S"), 4);
}

TEST(UofMetadata, TextAfterAChildIsIgnored) {
    std::expected<DocumentMeta, UofError> meta = uof::read_uof_metadata(
        "<UOF><元数据><标题>a<b/>b<c>z</c>lost</标题></元数据><标题>out</标题></UOF>");
    ASSERT_TRUE(meta);
    ASSERT_EQ(meta->entries.size(), 2u);
    EXPECT_EQ(meta->entries[0].first, "title");
    EXPECT_EQ(meta->entries[0].second, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(meta->entries[1].first, "c");
    EXPECT_EQ(meta->title, "b");
}

TEST(UofMetadata, AnEmptyMetadataTagOpensNothing) {
    std::expected<DocumentMeta, UofError> meta = uof::read_uof_metadata("<UOF><元数据/><标题>t</标题></UOF>");
    ASSERT_TRUE(meta);
    EXPECT_TRUE(meta->entries.empty());
}

// The text events the passes see: one per run between two pieces of markup.
TEST(UofTextRuns, JoinReferencesAndNormaliseLineEnds) {
    xml::TextRunReader reader("<a>x&amp;y&#65;&unknown;z\r\n1\r\xC2\x85" "2\xE2\x80\xA8" "3\r4<!--c-->5<![CDATA[c]]>6<b/>7</a>");
    std::vector<std::string> runs;
    xml::Event e;
    while (reader.next(e) && e.kind != xml::EventKind::End)
        if (e.kind == xml::EventKind::Text) runs.emplace_back(e.text);
    EXPECT_EQ(runs, (std::vector<std::string>{"x&yAz\n1\n2\n3\n4", "5", "6", "7"}));
}

}  // namespace
}  // namespace tolvo
