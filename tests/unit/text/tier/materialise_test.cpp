// Materialised tokens: plain words, analysed words with their columns, and
// heads found by label within the block.
#include "text/tier/materialise.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

InlineAnalysis analysis(std::uint32_t start, std::uint32_t end, std::vector<AnalysisEntry> entries,
                        std::optional<std::string> label = std::nullopt) {
    return InlineAnalysis{std::move(entries), std::move(label), start, end};
}

AnalysisEntry reading(std::optional<std::string> lexeme, std::optional<std::string> pos,
                        std::optional<std::string> features = {}, std::optional<std::string> semantics = {},
                        std::optional<std::string> head = {}, std::optional<std::string> relation = {}) {
    return AnalysisEntry{{lexeme, pos, features, semantics, head, relation}};
}

std::optional<std::string> text_of(const AnnotationLayer& layer, const std::optional<std::uint32_t>& id) {
    if (!id) return std::nullopt;
    return layer.text(*id);
}

std::vector<std::string> attrs_of(const AnnotationLayer& layer, const AnnotatedToken& t) {
    std::vector<std::string> out;
    for (const auto& [k, v] : t.attrs) out.push_back(layer.text(k) + "=" + layer.text(v));
    return out;
}

TEST(Materialise, PlainWordsTakeTheirSentence) {
    AnnotationLayer layer;
    const std::string text = "Hi yo. Ok go.";
    const std::vector<SentenceEntry> entries = {{0, 7, 1, 10}, {7, 13, 2, 11}};
    std::uint32_t w = 4;
    materialise_tokens(layer, text, 3, {}, entries, w);
    ASSERT_EQ(layer.annotated_tokens.size(), 6u);
    EXPECT_EQ(w, 10u);
    const AnnotatedToken& ok = layer.annotated_tokens[3];
    EXPECT_EQ(layer.token_form(3), "Ok");
    EXPECT_EQ(ok.sentence, 11u);
    EXPECT_EQ(ok.sentence_number, 2u);
    EXPECT_EQ(ok.block, 3u);
    EXPECT_EQ(ok.offset, 7u);
    EXPECT_EQ(layer.text(ok.id_text), "8");
    EXPECT_EQ(layer.tokens_of_sentence(10).size(), 3u);
}

TEST(Materialise, AnalysedWordsCarryTheirColumns) {
    AnnotationLayer layer;
    const std::string text = "Der Hund bellt , New York";
    std::vector<InlineAnalysis> analyses = {
        analysis(9, 14, {reading("bellen", "VERB", "foo", "_", "w1", "root")}),
        analysis(0, 3, {reading("der", "DET/ART", "Case=Nom|Number=Sing", {}, "w2", "det")}, "w0"),
        analysis(4, 8, {reading("Hund", "NOUN/NN", "Case=Nom,Gender=Masc", "animal", "w1"),
                        reading("hund", "_", {}), reading({}, {}, {})},
                 "w1"),
        analysis(15, 16, {reading("x", "PUNCT")}),
        // One analysis over two word segments is one token; the second segment is skipped.
        analysis(17, 25, {reading("New York", "PROPN")}),
        // An analysis starting inside a segment is never used.
        analysis(5, 8, {reading("und", "X")}),
    };
    const std::vector<SentenceEntry> entries = {{0, 25, 1, 7}};
    std::uint32_t w = 0;
    materialise_tokens(layer, text, 2, std::move(analyses), entries, w);
    ASSERT_EQ(layer.annotated_tokens.size(), 5u);
    const AnnotatedToken& der = layer.annotated_tokens[0];
    EXPECT_EQ(text_of(layer, der.upos), "DET");
    EXPECT_EQ(text_of(layer, der.xpos), "ART");
    EXPECT_EQ(text_of(layer, der.feats), "Case=Nom|Number=Sing");
    EXPECT_EQ(attrs_of(layer, der), (std::vector<std::string>{"Case=Nom", "Number=Sing"}));
    EXPECT_EQ(layer.text(der.id_text), "w0");
    EXPECT_EQ(der.head, std::nullopt);  // "w2" labels no word of the block

    const AnnotatedToken& hund = layer.annotated_tokens[1];
    EXPECT_EQ(text_of(layer, hund.upos), "NOUN");
    EXPECT_EQ(text_of(layer, hund.xpos), "NN");
    EXPECT_EQ(attrs_of(layer, hund),
              (std::vector<std::string>{"Case=Nom", "Gender=Masc", "sem=animal", "alt=hund _", "alt="}));
    EXPECT_EQ(hund.head, 1u);  // itself, by the label w1

    const AnnotatedToken& bellt = layer.annotated_tokens[2];
    EXPECT_EQ(text_of(layer, bellt.upos), "VERB");
    EXPECT_EQ(bellt.xpos, std::nullopt);
    EXPECT_EQ(text_of(layer, bellt.feats), "foo");
    EXPECT_EQ(attrs_of(layer, bellt), (std::vector<std::string>{"sem=_"}));
    EXPECT_EQ(text_of(layer, bellt.deprel), "root");
    EXPECT_EQ(layer.text(bellt.id_text), "3");
    EXPECT_EQ(bellt.head, 1u);

    EXPECT_EQ(layer.annotated_tokens[3].token_class, TokenClass::Punct);
    EXPECT_EQ(layer.token_form(4), "New York");
    EXPECT_EQ(w, 5u);
}

TEST(Materialise, PunctAndNumTagsSetTheClass) {
    AnnotationLayer layer;
    std::uint32_t w = 0;
    const std::vector<SentenceEntry> entries = {{0, 3, 1, 1}};
    materialise_tokens(layer, "a 7", 0, {analysis(0, 1, {reading({}, "PUNCT")}), analysis(2, 3, {reading({}, "ADV")})},
                       entries, w);
    ASSERT_EQ(layer.annotated_tokens.size(), 2u);
    EXPECT_EQ(layer.annotated_tokens[0].token_class, TokenClass::Punct);
    EXPECT_EQ(layer.annotated_tokens[1].token_class, TokenClass::Number);
    EXPECT_EQ(text_of(layer, layer.annotated_tokens[1].upos), "ADV");
    EXPECT_EQ(layer.annotated_tokens[1].xpos, std::nullopt);
}

}  // namespace
}  // namespace tolvo
