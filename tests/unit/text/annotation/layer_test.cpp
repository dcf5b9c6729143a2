// The annotation layer: token classes, plain tokens, attribute lookup, mention
// texts, and entity mentions from named-entity tags and coreference brackets.
#include "text/annotation/layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/model/text_node_id.h"

namespace tolvo {
namespace {

struct ClassCase {
    const char* text;
    TokenClass expected;
};

class Classes : public ::testing::TestWithParam<ClassCase> {};

TEST_P(Classes, LetterThenDigitThenPunct) { EXPECT_EQ(token_class(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Table, Classes,
                         ::testing::Values(ClassCase{"Hello", TokenClass::Word}, ClassCase{"42nd", TokenClass::Word},
                                           ClassCase{"3,14", TokenClass::Number},
                                           ClassCase{"\xC2\xB2", TokenClass::Number},
                                           ClassCase{"\xE2\x80\x94", TokenClass::Punct},
                                           ClassCase{"\xC2\xAB", TokenClass::Punct}, ClassCase{"", TokenClass::Punct},
                                           ClassCase{"\xC2\xAA", TokenClass::Word}));

// A layer of tokens in sentences, each with attributes given as key=value pairs.
struct Row {
    std::uint32_t sentence_number;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::string form = "w";
};

AnnotationLayer layer_of(const std::vector<Row>& rows) {
    AnnotationLayer layer;
    std::uint32_t word = 0;
    for (const Row& r : rows) {
        AnnotatedToken t = layer.plain_token(r.form, ++word, r.sentence_number, 0, r.sentence_number, r.sentence_number);
        for (const auto& [k, v] : r.attrs) t.attrs.emplace_back(layer.names.intern(k), layer.names.intern(v));
        layer.push_annotated_token(r.sentence_number, std::move(t));
    }
    return layer;
}

struct Mention {
    std::vector<std::uint32_t> tokens;
    std::optional<std::string> etype;
    std::optional<std::string> eid;
    bool operator==(const Mention&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Mention& m) {
    os << "{";
    for (auto t : m.tokens) os << t << " ";
    return os << m.etype.value_or("-") << " " << m.eid.value_or("-") << "}";
}

std::vector<Mention> mentions(const AnnotationLayer& layer) {
    std::vector<Mention> out;
    for (const EntityMention& m : layer.entity_mentions) {
        Mention got{{}, m.etype, m.eid};
        for (auto node : m.tokens) got.tokens.push_back(static_cast<std::uint32_t>(text_id::annotated_index(node)));
        out.push_back(got);
    }
    return out;
}

Row ner(const char* tag, std::uint32_t sentence = 1) { return Row{sentence, {{"ner", tag}}}; }
Row entity(const char* value, std::uint32_t sentence = 1) { return Row{sentence, {{"Entity", value}}}; }
Row none(std::uint32_t sentence = 1) { return Row{sentence, {}}; }

struct MentionCase {
    const char* name;
    std::vector<Row> rows;
    std::optional<std::string> spec;
    std::vector<Mention> expected;
};

class Mentions : public ::testing::TestWithParam<MentionCase> {};

TEST_P(Mentions, AreRebuiltFromTheAttributes) {
    const MentionCase& c = GetParam();
    AnnotationLayer layer = layer_of(c.rows);
    layer.rebuild_mentions(c.spec);
    EXPECT_EQ(mentions(layer), c.expected) << c.name;
}


INSTANTIATE_TEST_SUITE_P(
    Table, Mentions,
    ::testing::Values(
        MentionCase{"BIO", {ner("B-PER"), ner("I-PER"), ner("O")}, {}, {{{0, 1}, "PER", {}}}},
        MentionCase{"type change", {ner("B-PER"), ner("I-LOC")}, {}, {{{0}, "PER", {}}, {{1}, "LOC", {}}}},
        MentionCase{"next sentence", {ner("B-PER", 1), ner("I-PER", 2)}, {}, {{{0}, "PER", {}}, {{1}, "PER", {}}}},
        MentionCase{"S and E", {ner("S-LOC"), ner("I-LOC"), ner("E-PER")}, {},
                    {{{0}, "LOC", {}}, {{1}, "LOC", {}}, {{2}, "PER", {}}}},
        MentionCase{"E closes", {ner("B-PER"), ner("E-PER"), ner("I-PER")}, {},
                    {{{0, 1}, "PER", {}}, {{2}, "PER", {}}}},
        MentionCase{"no type, U", {ner("B"), ner("U-PER"), ner("S-X")}, {}, {{{0}, {}, {}}, {{2}, "X", {}}}},
        MentionCase{"untagged closes", {ner("B-PER"), none(), ner("I-PER")}, {}, {{{0}, "PER", {}}, {{2}, "PER", {}}}},
        MentionCase{"bracket run", {entity("(e1-person-1"), none(), entity("e1)")}, {}, {{{0, 1, 2}, "person", "e1"}}},
        MentionCase{"closed at once", {entity("(e1-person-1)")}, {}, {{{0}, "person", "e1"}}},
        MentionCase{"nested", {entity("(e1-person-1(e2-place-1)"), entity("e1)")}, {},
                    {{{0, 1}, "person", "e1"}, {{0}, "place", "e2"}}},
        MentionCase{"unmatched closing", {entity("e9)")}, {}, {}},
        MentionCase{"split id", {entity("(e5[1/2]-person-1"), none(), entity("e5[1/2])"), none()}, {},
                    {{{0, 1, 2}, "person", "e5"}}},
        MentionCase{"own columns", {entity("(e3-2-city)")}, std::string("eid-head-etype"), {{{0}, "city", "e3"}}},
        MentionCase{"named first", {Row{1, {{"Entity", "(e1-person-1)"}, {"ner", "S-PER"}}}}, {},
                    {{{0}, "PER", {}}, {{0}, "person", "e1"}}}));

TEST(Mentions, TokensKnowTheirMentionsInOrder) {
    AnnotationLayer layer = layer_of({Row{1, {{"ner", "S-PER"}, {"Entity", "(e1-x-1)(e2-y-1)"}}}, ner("S-LOC"),
                                      Row{1, {{"ner", "S-PER"}, {"Entity", "(e3-x-1)"}}}});
    layer.rebuild_mentions(std::nullopt);
    EXPECT_EQ(layer.annotated_tokens[0].mentions, (std::vector<std::uint32_t>{1, 4, 5}));
    EXPECT_EQ(layer.annotated_tokens[2].mentions, (std::vector<std::uint32_t>{3, 6}));
}

TEST(Attributes, ExactKeyFirstThenFolded) {
    AnnotationLayer layer = layer_of({Row{1, {{"spaceafter", "No"}}}, Row{1, {{"spaceafter", "Yes"}, {"SpaceAfter", "No"}}}});
    EXPECT_EQ(layer.token_attr(0, "SpaceAfter"), "No");
    EXPECT_EQ(layer.token_attr(1, "SpaceAfter"), "No");
    EXPECT_EQ(layer.token_attr(1, "Space"), std::nullopt);
}

TEST(Attributes, MentionTextJoinsFormsByTheirSpacing) {
    AnnotationLayer layer = layer_of({Row{1, {}, "New"}, Row{1, {{"SpaceAfter", "No"}}, "York"}, Row{1, {}, "'s"},
                                      Row{1, {{"SpaceAfter", "no"}}, "big"}, Row{1, {}, "apple"}});
    const std::vector<std::uint64_t> run = {text_id::annotated(0), text_id::annotated(1), text_id::annotated(2)};
    EXPECT_EQ(layer.mention_text(run), "New York's");
    const std::vector<std::uint64_t> lower = {text_id::annotated(3), text_id::annotated(4)};
    EXPECT_EQ(layer.mention_text(lower), "big apple");
    const std::vector<std::uint64_t> sentence = {text_id::sentence(1, 0)};
    EXPECT_EQ(layer.mention_text(sentence), "");
    EXPECT_EQ(layer.mention_text({}), "");
}

TEST(PlainTokens, CarryTheirWordNumberAsId) {
    AnnotationLayer layer;
    const AnnotatedToken t = layer.plain_token("3,5", 7, 2, 4, 1, 9);
    EXPECT_EQ(layer.text(t.id_text), "7");
    EXPECT_EQ(layer.text(t.form), "3,5");
    EXPECT_EQ(t.token_class, TokenClass::Number);
    EXPECT_FALSE(t.lemma || t.upos || t.head || t.multiword);
    EXPECT_TRUE(t.attrs.empty());
    const std::uint64_t id = layer.push_annotated_token(9, t);
    EXPECT_EQ(id, 0x00A0000000000000ULL);
    EXPECT_EQ(layer.tokens_of_sentence(9).size(), 1u);
    EXPECT_TRUE(layer.tokens_of_sentence(8).empty());
}

}  // namespace
}  // namespace tolvo
