// Segmentation of whole models: lazy tiers, materialised sentence blocks and
// tokens from reader analyses and marks, sentences given one a line, and the
// answers of the sentence and token nodes that result.
#include <gtest/gtest.h>

#include "libs/plexadon/bond_file.h"
#include "text/annotation/layer.h"
#include "text/model/model.h"
#include "text/tier/tier.h"
#include "text/tier/tier_cache.h"
#include "text/model/drafts.h"

namespace tolvo {
namespace {

using test::model_of;
using test::node_at;

std::vector<std::string> texts_of(const TextModel& m, const std::vector<NodeId>& nodes) {
    std::vector<std::string> out;
    for (NodeId n : nodes) {
        std::optional<Value> v = m.default_value(n);
        out.push_back(v && v->is_text() ? v->as_text() : "?");
    }
    return out;
}

std::vector<std::string> paths_of(const TextModel& m, const std::vector<NodeId>& nodes) {
    std::vector<std::string> out;
    for (NodeId n : nodes) out.push_back(m.text_node_path(n));
    return out;
}

std::optional<std::string> text_property(const TextModel& m, NodeId n, std::string_view name) {
    std::optional<Value> v = m.property(n, name);
    if (!v || !v->is_text()) return std::nullopt;
    return v->as_text();
}

plexadon::BondSet english() {
    plexadon::IncludeContext context;
    auto set = plexadon::parse_bond_file("#!cldr en", context);
    EXPECT_TRUE(set);
    return set ? std::move(*set) : plexadon::BondSet{};
}

std::vector<DraftBlock> analysed_paragraph_drafts();

TEST(LazySegmentation, BuildsOnlyTheTiersAQueryReaches) {
    std::string compact;
    for (int i = 0; i < 10'000; ++i) compact += "p Paragraph " + std::to_string(i) + ". It ends.\n";
    TextModel m = model_of(compact);
    m.segment_default();
    EXPECT_TRUE(m.tiered);
    EXPECT_EQ(m.tiers_built(), 0u);
    const NodeId third = node_at(m, "/paragraph[3]");
    ASSERT_NE(third, UINT64_MAX);
    for (int round = 0; round < 2; ++round)
        for (NodeId p : {NodeId{1}, NodeId{2}, third}) {
            const std::vector<NodeId> sentences = m.children(p);
            ASSERT_EQ(sentences.size(), 2u);
            m.children(sentences[0]);
            m.property(sentences[1], "text");
        }
    EXPECT_EQ(m.tiers_built(), 3u);
    EXPECT_EQ(m.tier(1).get(), m.tier(1).get());
}

TEST(LazySegmentation, BondsSplitWhenFirstAsked) {
    TextModel m = model_of("p Mr. Smith left. He came back.\n");
    m.segment_sentences(english());
    EXPECT_EQ(texts_of(m, m.children(1)), (std::vector<std::string>{"Mr. Smith left.", "He came back."}));
    TextModel plain = model_of("p Mr. Smith left. He came back.\n");
    plain.segment_default();
    EXPECT_EQ(plain.children(1).size(), 3u);
}

TEST(LazySegmentation, TitlesAreOneSentenceAheadOfTheProse) {
    TextModel m = model_of("h 1 Chapter 1. Begins\np One. Two.\n");
    m.segment_default();
    const NodeId section = node_at(m, "/section");
    ASSERT_NE(section, UINT64_MAX);
    const std::vector<NodeId> kids = m.children(section);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(m.text_node_path(kids[0]), "/section/sentence");
    EXPECT_EQ(texts_of(m, {kids[0]}), (std::vector<std::string>{"Chapter 1. Begins"}));
    // Numbers run in reading order: the title's sentence first.
    const NodeId p = node_at(m, "/section/paragraph");
    const std::vector<NodeId> sentences = m.children(p);
    ASSERT_EQ(sentences.size(), 2u);
    EXPECT_EQ(m.metadata(sentences[1], "n")->as_int(), 3);
    EXPECT_EQ(m.property(sentences[0], "ord")->as_int(), 2);
}

TEST(LazySegmentation, TokenPathsParentsAndLinks) {
    TextModel m = model_of("p Hi yo. Ok.\n");
    m.segment_default();
    const std::vector<NodeId> sentences = m.children(1);
    ASSERT_EQ(sentences.size(), 2u);
    const std::vector<NodeId> tokens = m.children(sentences[0]);
    EXPECT_EQ(paths_of(m, tokens),
              (std::vector<std::string>{"/paragraph/sentence[1]/token[1]", "/paragraph/sentence[1]/token[2]",
                                        "/paragraph/sentence[1]/token[3]"}));
    EXPECT_EQ(m.parent(tokens[1]), sentences[0]);
    EXPECT_EQ(m.parent(sentences[1]), NodeId{1});
    EXPECT_EQ(m.name(tokens[0]), "token");
    EXPECT_EQ(m.name(sentences[0]), "sentence");
    EXPECT_EQ(m.traits(sentences[0]), (std::vector<std::string>{"derived"}));
    EXPECT_EQ(m.traits(tokens[2]), (std::vector<std::string>{"punct"}));
    EXPECT_TRUE(m.links(tokens[0]).empty());
    EXPECT_EQ(text_property(m, tokens[0], "sentence"), "Hi yo.");
    EXPECT_EQ(m.metadata(m.children(sentences[1])[1], "n")->as_int(), 5);
}

TEST(LazySegmentation, TokensFoundByFormThroughTheIndex) {
    TextModel m = model_of("p The cat. The dog\np A THE\n");
    m.segment_default();
    const Value the = Value::make_text("the");
    auto found = m.find_by_trait_value(0, "token", "lower", the);
    ASSERT_TRUE(found);
    EXPECT_EQ(paths_of(m, {(*found)[0].first, (*found)[1].first, (*found)[2].first}),
              (std::vector<std::string>{"/paragraph[1]/sentence[1]/token[1]", "/paragraph[1]/sentence[2]/token[1]",
                                        "/paragraph[2]/sentence/token[2]"}));
    EXPECT_EQ((*found)[0].second, 3u);  // token, sentence, paragraph, root
    auto below = m.find_by_trait_value(node_at(m, "/paragraph[2]"), "token", "lower", the);
    ASSERT_TRUE(below);
    ASSERT_EQ(below->size(), 1u);
    EXPECT_EQ(below->front().second, 2u);
    // Capitals find nothing; a digit, a blank or a stop cannot be answered here.
    EXPECT_EQ(m.find_by_trait_value(0, "token", "lower", Value::make_text("The")), std::vector<Candidate>{});
    for (const char* v : {"th3", "the cat", "cat."})
        EXPECT_EQ(m.find_by_trait_value(0, "token", "lower", Value::make_text(v)), std::nullopt) << v;
    EXPECT_EQ(m.find_by_trait_value((*found)[0].first, "token", "lower", the), std::nullopt);
    EXPECT_EQ(m.find_by_trait_value(0, "word", "lower", the), std::nullopt);
}

TEST(WordTokens, AreTheWordsInReadingOrderWithTheirSentences) {
    TextModel tiered = model_of("h 1 Title\np Hi, 42 yo.\n");
    tiered.segment_default();
    std::vector<std::string> words;
    for (const auto& [text, token, sentence] : tiered.word_tokens()) {
        words.push_back(text);
        EXPECT_EQ(tiered.parent(token), sentence);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"Title", "Hi", "yo"}));

    TextModel annotated = TextModel::build(analysed_paragraph_drafts());
    annotated.segment_default();
    const auto tokens = annotated.word_tokens();
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(std::get<0>(tokens[1]), "Hund");
    EXPECT_EQ(annotated.parent(std::get<1>(tokens[1])), std::get<2>(tokens[1]));
}

TEST(LazySegmentation, ATieredModelIsNotSegmentedTwice) {
    TextModel m = model_of("p One. Two.\n");
    m.segment_default();
    m.segment_default();
    EXPECT_EQ(m.children(1).size(), 2u);
    EXPECT_TRUE(m.annotation().empty());
    EXPECT_EQ(m.blocks.size(), 2u);
}

TEST(LazySegmentation, SentencesPastTheNumberingJoinTheLast) {
    std::string text;
    const std::size_t n = kMaxTierItems + 5;
    text.reserve(n * 4);
    for (std::size_t i = 0; i < n; ++i) text += "Go. ";
    TextModel m = TextModel::from_plain_text(text);
    m.segment_default();
    const std::vector<NodeId> sentences = m.children(1);
    ASSERT_EQ(sentences.size(), kMaxTierItems);
    // Distinct ids, none reaching into the block bits.
    EXPECT_EQ(text_id::block_of(sentences.back()), 1u);
    EXPECT_EQ(text_id::item_of(sentences.back()), kMaxTierItems - 1);
    const std::optional<Value> last = m.default_value(sentences.back());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->as_text(), "Go. Go. Go. Go. Go. Go.");
}

std::vector<DraftBlock> analysed_paragraph_drafts() {
    auto entry = [](std::optional<std::string> lexeme, std::optional<std::string> pos,
                    std::optional<std::string> feats = {}, std::optional<std::string> head = {}) {
        return AnalysisEntry{{lexeme, pos, feats, std::nullopt, head, std::nullopt}};
    };
    std::vector<DraftBlock> drafts;
    drafts.push_back(draft::Paragraph{"Der Hund bellt. Er schl\xC3\xA4" "ft."});
    drafts.push_back(draft::Analysis{4, 8, std::string("w2"), {entry("Hund", "NOUN/NN", "Case=Nom|Number=Sing", "w3")}});
    drafts.push_back(draft::Analysis{9, 14, std::string("w3"), {entry("bellen", "VERB")}});
    drafts.push_back(draft::Paragraph{"Ja."});
    return drafts;
}

TEST(MaterialisingSegmentation, ReaderAnalysesBecomeAnnotatedTokens) {
    TextModel m = TextModel::build(analysed_paragraph_drafts());
    m.segment_default();
    EXPECT_FALSE(m.tiered);
    const std::vector<NodeId> kids = m.children(1);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(paths_of(m, kids), (std::vector<std::string>{"/paragraph[1]/sentence[1]", "/paragraph[1]/sentence[2]"}));
    EXPECT_EQ(m.traits(kids[0]), (std::vector<std::string>{"derived"}));
    const std::vector<NodeId> words = m.children(kids[0]);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(paths_of(m, {words[1]}), (std::vector<std::string>{"/paragraph[1]/sentence[1]/token[2]"}));
    EXPECT_EQ(text_property(m, words[1], "upos"), "NOUN");
    EXPECT_EQ(text_property(m, words[1], "xpos"), "NN");
    EXPECT_EQ(text_property(m, words[1], "Case"), "Nom");
    EXPECT_EQ(text_property(m, words[1], "id"), "w2");
    EXPECT_EQ(text_property(m, words[0], "id"), "1");
    EXPECT_EQ(m.links(words[1]), (std::vector<Link>{Link{"head", words[2]}}));
    EXPECT_EQ(m.backlinks(words[2]), (std::vector<Link>{Link{"head", words[1]}}));
    EXPECT_EQ(m.parent(words[1]), kids[0]);
    // Positions: characters into the paragraph; the sentence's from its tokens.
    EXPECT_EQ(m.metadata(words[2], "at")->as_int(), 9);
    EXPECT_EQ(m.metadata(kids[1], "at")->as_int(), 16);
    EXPECT_EQ(m.metadata(kids[1], "end")->as_int(), 27);
    EXPECT_EQ(m.metadata(kids[1], "n")->as_int(), 2);
    EXPECT_EQ(m.metadata(m.children(2)[0], "n")->as_int(), 3);
    // Every later segmentation leaves it as it is.
    const std::size_t blocks = m.blocks.size();
    m.segment_default();
    EXPECT_EQ(m.blocks.size(), blocks);
}

TEST(MaterialisingSegmentation, TokensShowTheirMentionsAndRelations) {
    auto entry = [](std::string pos, std::string feats, std::optional<std::string> head, std::string rel) {
        return AnalysisEntry{{std::nullopt, pos, feats, std::nullopt, head, rel}};
    };
    std::vector<DraftBlock> drafts;
    drafts.push_back(draft::Paragraph{"New York sleeps"});
    drafts.push_back(draft::Analysis{0, 3, std::string("1"), {entry("PROPN", "ner=B-LOC", "2", "compound")}});
    drafts.push_back(draft::Analysis{4, 8, std::string("2"), {entry("PROPN", "ner=I-LOC", "3", "nsubj")}});
    drafts.push_back(draft::Analysis{9, 15, std::string("3"), {entry("VERB", "ner=S-EV", std::nullopt, "root")}});
    TextModel m = TextModel::build(std::move(drafts));
    m.segment_default();
    m.annotation().rebuild_mentions(std::nullopt);
    const std::vector<NodeId> words = m.children(m.children(1).at(0));
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(text_property(m, words[1], "entity"), "LOC");
    EXPECT_EQ(text_property(m, words[0], "mention"), "New York");
    EXPECT_EQ(m.metadata(words[2], "mention")->as_int(), 2);
    EXPECT_EQ(m.metadata(words[2], "entity"), std::nullopt);  // a tag has no entity id
    EXPECT_EQ(m.link_property(words[1], "head", words[2], "rel")->as_text(), "nsubj");
    EXPECT_EQ(m.link_property(words[1], "head", words[2], "REL"), std::nullopt);
    EXPECT_EQ(m.link_property(words[1], "head", words[0], "rel"), std::nullopt);
    EXPECT_EQ(m.backlinks(words[2]), (std::vector<Link>{Link{"head", words[1]}}));
    EXPECT_EQ(text_property(m, words[2], "sentence"), "New York sleeps");
    EXPECT_EQ(text_property(m, words[2], "ner"), "S-EV");
}

TEST(MaterialisingSegmentation, SentenceMarksGiveSentIds) {
    std::vector<DraftBlock> drafts;
    drafts.push_back(draft::Paragraph{"One two three"});
    drafts.push_back(draft::SentenceMark{0, 7, "s1"});
    drafts.push_back(draft::SentenceMark{8, 13, ""});
    drafts.push_back(draft::SentenceMark{9, 99, "bad"});
    TextModel m = TextModel::build(std::move(drafts));
    m.segment_default();
    const std::vector<NodeId> kids = m.children(1);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(text_property(m, kids[0], "id"), "s1");
    EXPECT_EQ(m.property(kids[1], "id"), std::nullopt);
    EXPECT_EQ(texts_of(m, m.children(kids[1])), (std::vector<std::string>{"three"}));
}

struct GivenCase {
    const char* prose;
    const char* file;
    const char* error;  // empty: success
};

class SegmentGivenSentences : public ::testing::TestWithParam<GivenCase> {};

TEST_P(SegmentGivenSentences, AlignToTheProseOrSayWhereNot) {
    const GivenCase& c = GetParam();
    TextModel m = model_of(c.prose);
    const std::optional<std::string> error = m.set_sentences(c.file);
    EXPECT_EQ(error.value_or(""), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SegmentGivenSentences,
    ::testing::Values(
        GivenCase{"p Hello, world. Bye.\n", "Hello , world.\r\n\r\nBye.\r\n", ""},
        GivenCase{"p Hello, world. Bye.\n", "Hello , world\n",
                  "the sentences file ends before /paragraph is covered (at . Bye.)"},
        GivenCase{"p Hello, world.\np Second paragraph here, long enough to be cut.\n",
                  "Hello, world.\n\nSecond paragraph there, long\n",
                  "sentences line 3 does not match the text at /paragraph[2] (Second paragraph there, ): the text "
                  "reads Second paragraph here, l"},
        GivenCase{"p One.\n", "One.\nTwo.\n", "sentences line 2 (Two.) has no text left to match"}));

TEST(SegmentGivenSentences, AnnotatedModelsAreAlreadyTokenized) {
    TextModel m = TextModel::build(analysed_paragraph_drafts());
    m.segment_default();
    EXPECT_EQ(m.set_sentences("Der Hund bellt."), "the document is already tokenized");
}

TEST(SegmentGivenSentences, BecomeTheSpansOfTheTiers) {
    TextModel m = model_of("h 1 A title\np Hello , world. Bye.\n");
    ASSERT_EQ(m.set_sentences("A\ntitle\nHello, world. Bye.\n"), std::nullopt);
    const NodeId section = node_at(m, "/section");
    EXPECT_EQ(texts_of(m, m.children(section)).front(), "A");
    const NodeId p = node_at(m, "/section/paragraph");
    EXPECT_EQ(texts_of(m, m.children(p)), (std::vector<std::string>{"Hello , world. Bye."}));
}

TEST(SpanTokens, KeepTheirListWhenTheHostHasNoTier) {
    TextModel m = model_of("open note n1 0\np Inside the note\nspan 0 6 hi\nclose\n");
    const NodeId span = node_at(m, "/footnote/paragraph/hi");
    ASSERT_NE(span, UINT64_MAX);
    m.block_mut(static_cast<BlockIndex>(span)).more_mut().rare_mut().span_tokens = {42};
    m.omit_notes(true);
    m.segment_default();
    EXPECT_EQ(m.block(static_cast<BlockIndex>(span)).more().rare().span_tokens, std::vector<std::uint64_t>{42});
}

TEST(SpanTokens, FollowTheTiersOfTheirHost) {
    TextModel m = model_of("p One two three\nspan 4 13 hi\n");
    m.segment_default();
    const NodeId span = node_at(m, "/paragraph/hi");
    ASSERT_NE(span, UINT64_MAX);
    const std::vector<Link> links = m.links(span);
    EXPECT_EQ(texts_of(m, {links.at(0).node, links.at(1).node}), (std::vector<std::string>{"two", "three"}));
}

}  // namespace
}  // namespace tolvo
