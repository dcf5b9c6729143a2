// Building the block tree from drafts, and its finished texts.
#include <gtest/gtest.h>

#include "text/model/drafts.h"

namespace tolvo {
namespace {

using test::model_of;
using test::outline;

struct BuildCase {
    const char* name;
    const char* drafts;
    std::vector<std::string> outline;
};

class BuildRows : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildRows, LaysOutBlocksAndTexts) {
    EXPECT_EQ(outline(model_of(GetParam().drafts)), GetParam().outline);
}

INSTANTIATE_TEST_SUITE_P(
    Drafts, BuildRows,
    ::testing::Values(
        BuildCase{"empty", "", {}},
        BuildCase{"heading_levels", "h 1 A\nh 2 B\nh 2 C\nh 1 D\nh 3 E",
                  {"/section[1] = A\nB\nC", "/section[1]/section[1] = B", "/section[1]/section[2] = C",
                   "/section[2] = D\nE", "/section[2]/section = E"}},
        BuildCase{"heading_in_container", "open blockquote\nh 1 Inside\nh 1  \nclose\nh 1 ",
                  {"/blockquote = Inside", "/blockquote/paragraph = Inside", "/section = "}},
        BuildCase{"texts_join_in_container", "open blockquote\ntext one\ntext  two \nclose",
                  {"/blockquote = one two"}},
        BuildCase{"ordered_start", "open ol 5\nopen item\ntext a\nclose\nopen item\ntext b\nclose\nclose",
                  {"/ordered-list = a\nb", "/ordered-list/ordered-item[1] = a", "/ordered-list/ordered-item[2] = b"}},
        BuildCase{"item_title_label", "open ul\nopen item Term\ntext def\nclose\nopen item Alone\nclose\nclose",
                  {"/unordered-list = Term: def\nAlone", "/unordered-list/unordered-item[1] = Term: def",
                   "/unordered-list/unordered-item[2] = Alone"}},
        BuildCase{"close_attribution", "open blockquote\ntext words\nclose Someone",
                  {"/blockquote = words\nSomeone"}},
        BuildCase{"speaker_left_out", "speech Anna|Hello there", {"/paragraph = Hello there"}},
        BuildCase{"table_cells", "table head=A,B,C rows=x,,z;L:u,v,w",
                  {"/ordered-list = A: x\nC: z\nL: u\nB: v\nC: w", "/ordered-list/ordered-item[1] = A: x\nC: z",
                   "/ordered-list/ordered-item[1]/unordered-list = A: x\nC: z",
                   "/ordered-list/ordered-item[1]/unordered-list/unordered-item[1] = A: x",
                   "/ordered-list/ordered-item[1]/unordered-list/unordered-item[2] = C: z",
                   "/ordered-list/ordered-item[2] = L: u\nB: v\nC: w",
                   "/ordered-list/ordered-item[2]/unordered-list = L: u\nB: v\nC: w",
                   "/ordered-list/ordered-item[2]/unordered-list/unordered-item[1] = L: u",
                   "/ordered-list/ordered-item[2]/unordered-list/unordered-item[2] = B: v",
                   "/ordered-list/ordered-item[2]/unordered-list/unordered-item[3] = C: w"}},
        BuildCase{"verse", "verse a/  /b|  c /d",
                  {"/verse = a\nb\n\n  c\nd", "/verse/strophe[1] = a\nb", "/verse/strophe[1]/stichos[1] = a",
                   "/verse/strophe[1]/stichos[2] = b", "/verse/strophe[2] =   c\nd",
                   "/verse/strophe[2]/stichos[1] =   c", "/verse/strophe[2]/stichos[2] = d"}},
        BuildCase{"spans_nest_and_stand_apart", "p abcdef\nspan 0 4 b\nspan 1 3 i\nspan 1 3 u\nspan 5 4 x",
                  {"/paragraph = abcdef", "/paragraph/b = abcd", "/paragraph/b/i = bc", "/paragraph/b/u = bc",
                   "/paragraph/b/x = "}},
        // A span's path names its element, numbered among the siblings of that name.
        BuildCase{"spans_named_by_element", "p abcdef\nspan 0 2 b\nspan 2 4 b\nspan 4 6 i",
                  {"/paragraph = abcdef", "/paragraph/b[1] = ab", "/paragraph/b[2] = cd", "/paragraph/i = ef"}},
        BuildCase{"refs_anchors_out_of_text", "p see\nref 1 #x here\nanchor x",
                  {"/paragraph = see", "/paragraph/ref = here", "/paragraph/anchor = "}},
        BuildCase{"paragraph_only_among_others", "open ul\nclose\nopen blockquote\nclose\np x",
                  {"/unordered-list = ", "/blockquote = ", "/paragraph = x"}}),
    [](const ::testing::TestParamInfo<BuildCase>& info) { return info.param.name; });

TEST(Build, FieldsOfDrafts) {
    const TextModel model = model_of(
        "open ol 5\nopen item\ntext a\nclose\nopen item\nclose\nclose\n"
        "open ul\nopen item\nclose\nclose\n"
        "p abc\nmilestone page 7\nid para\nid second\n"
        "character  c1  Anna\nbib  k1  A book");
    ASSERT_EQ(model.block(2).kind, TextBlockKind::OrderedItem);
    EXPECT_EQ(model.block(2).more().rare().ord, 5u);
    EXPECT_EQ(model.block(3).more().rare().ord, 6u);
    EXPECT_EQ(model.block(5).kind, TextBlockKind::UnorderedItem);
    EXPECT_FALSE(model.block(5).more().rare().ord);
    const NodeId para = test::node_at(model, "/paragraph");
    EXPECT_EQ(model.block(para).more().onym, "para");
    ASSERT_EQ(model.block(para).children.size(), 2u);
    const TextBlock& milestone = model.block(model.block(para).children[0]);
    EXPECT_EQ(milestone.more().rare().range, (std::pair<std::uint32_t, std::uint32_t>{3, 3}));
    const TextBlock& anchor = model.block(model.block(para).children[1]);
    EXPECT_EQ(anchor.kind, TextBlockKind::Anchor);
    EXPECT_EQ(anchor.more().onym, "second");
    EXPECT_EQ(model.block(test::node_at(model, "/character")).more().onym, "c1");
    EXPECT_EQ(model.block(test::node_at(model, "/bib")).more().onym, "k1");
}

TEST(Build, ResolvesNotesAndReferences) {
    const TextModel model = model_of(
        "p one\ncallout open n1\ncallout 0 gone\nref 1 ##a1\nref 0 http://x.org/\ncit k1\ncit a1\n"
        "anchor a1\nanchor a1\nbib k1 Book\n"
        "open note n1 1\ntext endnote body\nclose\nopen note n1 0\ntext foot body\nclose");
    const TextBlock& para = model.block(1);
    const auto child = [&](std::size_t i) { return para.children.at(i); };
    EXPECT_EQ(model.block(child(0)).kind, TextBlockKind::Footnote);
    EXPECT_EQ(model.text(*model.block(child(0)).more().note_target), "foot body");
    EXPECT_TRUE(model.block(child(1)).has(TextBlock::kDangling));
    EXPECT_EQ(model.block(child(1)).kind, TextBlockKind::Footnote);
    EXPECT_EQ(model.block(child(2)).more().link_target, child(6));  // the first anchor of that id
    EXPECT_FALSE(model.block(child(3)).has(TextBlock::kDangling));
    EXPECT_FALSE(model.block(child(3)).more().link_target);
    const BlockIndex bib = model.block(child(4)).more().link_target.value_or(kNoBlock);
    EXPECT_EQ(model.block(bib).kind, TextBlockKind::Bib);
    EXPECT_EQ(model.block(bib).more().referrers, std::vector<BlockIndex>{child(4)});
    EXPECT_TRUE(model.block(child(5)).has(TextBlock::kDangling));  // a cit never names an anchor
    EXPECT_EQ(model.anchor_ids.at("a1"), child(6));
}

TEST(Build, CharacterLinksOnceAndFirstAttributeOnly) {
    TextModel model = model_of("character c1 Anna\np said\nattrs prosopon=c1\np other\nattrs prosopon=zz prosopon=c1");
    model.relink_cast();
    const BlockIndex anna = 1;
    EXPECT_EQ(model.block(anna).more().rare().mentioned_by, std::vector<std::uint64_t>{2});
    EXPECT_EQ(model.block(2).more().rare().character, anna);
    EXPECT_FALSE(model.block(3).more().rare().character);
}

TEST(Build, PlainText) {
    const TextModel model = TextModel::from_plain_text("One  two\r\nthree\n\n\n\t four \n");
    EXPECT_EQ(outline(model), (std::vector<std::string>{"/paragraph[1] = One two three", "/paragraph[2] = four"}));
    EXPECT_EQ(model.text(0), "One two three\nfour");
    EXPECT_EQ(TextModel::from_plain_text(" \n\t\n").blocks.size(), 1u);
}

TEST(Build, DeepNestingIsLinear) {
    std::vector<DraftBlock> drafts;
    constexpr int kDepth = 100000;
    for (int i = 0; i < kDepth; ++i) drafts.push_back(draft::Open{std::nullopt, container::Blockquote{}});
    drafts.push_back(draft::Text{"deep"});
    for (int i = 0; i < kDepth; ++i) drafts.push_back(draft::Close{});
    const TextModel model = TextModel::build(std::move(drafts));
    EXPECT_EQ(model.text(0), "deep");
    EXPECT_EQ(model.text(kDepth), "deep");
    EXPECT_EQ(model.text(1).data(), model.text(kDepth).data());  // one buffer, not a copy per level
}

TEST(Build, UnknownBlockIsAFailureNotUndefined) {
    const TextModel model = TextModel::from_plain_text("x");
    EXPECT_THROW((void)model.block(5), std::out_of_range);
}

}  // namespace
}  // namespace tolvo

namespace tolvo {
namespace {

TEST(Build, NormalizeSpace) {
    const std::vector<std::pair<std::string, std::string>> rows{
        {"  a \t\r\n b  ", "a b"},
        {"\xC2\xA0x\xE3\x80\x80y\xE2\x80\xA8", "x y"},                // no-break space, ideographic space, line separator
        {"x\xE2\x80\x8By", "x\xE2\x80\x8By"},                          // a zero-width space is no white space
        {"\xD0\xBC\xD0\xB8\xD1\x80  \xD0\xB4", "\xD0\xBC\xD0\xB8\xD1\x80 \xD0\xB4"},
        {" \n ", ""}};
    for (const auto& [text, normal] : rows) EXPECT_EQ(normalize_space(text), normal) << text;
}

}  // namespace
}  // namespace tolvo
