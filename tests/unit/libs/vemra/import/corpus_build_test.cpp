// The parsing-pack builder as case tables: front paragraphs, sections by
// heading level, sentence numbers and ids, and the monosims of tokens.
#include "libs/vemra/import/corpus_cases.h"

#include "libs/vemra/import/epimerismos/corpus.h"

namespace tolvo::vemra::test {
namespace {

using namespace epimerismos;

CorpusBlock heading(std::string text, std::uint64_t level) { return CorpusHeading{std::move(text), level}; }

CorpusSentence sentence(std::optional<std::string> id, std::vector<SentenceElement> elements = {}) {
    return CorpusSentence{std::move(elements), std::move(id)};
}

CorpusBlock paragraph(std::vector<ParagraphPiece> pieces) { return CorpusParagraph{std::move(pieces)}; }

std::string built(CorpusDocument document) {
    VemraDocument out = build_epimerismos_document(std::move(document));
    std::string shown = dump(out.blocks);
    if (auto failure = kanonize_failure(out)) ADD_FAILURE() << "not canonical: " << *failure << "\n" << shown;
    return out.dialektos + ": " + shown;
}

struct BuildCase {
    std::string name;
    CorpusDocument document;
    std::string expected;
};

void PrintTo(const BuildCase& c, std::ostream* out) { *out << c.name; }

class Build : public ::testing::TestWithParam<BuildCase> {};

TEST_P(Build, WritesTheDocument) { EXPECT_EQ(built(GetParam().document), "solmira: " + GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Documents, Build,
    ::testing::Values(
        BuildCase{"empty", {}, ""},
        BuildCase{"front", {"T", "A", {}}, R"(P({= "T"}) P({=: "A"}))"},
        BuildCase{"levels",
                  {std::nullopt, std::nullopt,
                   {paragraph({"top"}), heading("a", 1), heading("c", 3), heading("b", 2), paragraph({"x"})}},
                  R"(P("top") [# <"a"> [### <"c">] [## <"b"> P("x")]])"},
        BuildCase{"deep levels",
                  {std::nullopt, std::nullopt, {heading("z", 0), heading("4", 4), heading("9", 9), heading("5", 5)}},
                  R"([# <"z"> [#### <"4"> [#### <"9">] [#### <"5">]]])"},
        BuildCase{"numbering",
                  {std::nullopt, std::nullopt,
                   {paragraph({sentence(std::nullopt), " ", sentence("s7")}), paragraph({sentence(std::nullopt)})}},
                  R"(P({~ @!.(1)} " " {~ @!.(s7)}) P({~ @!.(3)}))"},
        BuildCase{"ids",
                  {std::nullopt, std::nullopt,
                   {paragraph({sentence(""), sentence("a b"), sentence("x)"), sentence("f(x)"), sentence("a\u00A0b")})}},
                  R"(P({~ @!.(1)} {~ @!.(2)} {~ @!.(3)} {~ @!.(f(x))} {~ @!.(5)}))"},
        BuildCase{"elements",
                  {std::nullopt, std::nullopt,
                   {paragraph({sentence("1", {CorpusMilestone{"proiel", "MATT_1.1"}, std::string("a "),
                                              CorpusToken{"b", {}, std::nullopt}})})}},
                  R"(P({~ @!.(1) @@proiel:MATT_1.1 "a " {~ "b"}}))"}));

struct TokenCase {
    std::string name;
    CorpusToken token;
    std::string expected;
};

void PrintTo(const TokenCase& c, std::ostream* out) { *out << c.name; }

class Token : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Token, WritesItsParsings) {
    CorpusDocument document;
    document.blocks.push_back(paragraph({sentence("1", {GetParam().token})}));
    EXPECT_EQ(built(std::move(document)), "solmira: P({~ @!.(1) " + GetParam().expected + "})");
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, Token,
    ::testing::Values(
        TokenCase{"all fields", {"w", {{"l", "p", "f", "s", std::nullopt, "r"}}, std::nullopt},
                  R"({~ @!=(l) @!/(p) @!%(f) @!&(s) @!-(r) "w"})"},
        TokenCase{"spaced lemma", {"w", {{"a b", "N", std::nullopt, std::nullopt, std::nullopt, std::nullopt}}, std::nullopt},
                  R"({~ @!/(N) "w"})"},
        TokenCase{"no-break space", {"w", {{"a\u00A0b", "", "", std::nullopt, std::nullopt, std::nullopt}}, std::nullopt},
                  R"({~ "w"})"},
        TokenCase{"two analyses",
                  {"w", {{"a", "N", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                         {"b", "V", "x", std::nullopt, std::nullopt, std::nullopt}},
                   std::nullopt},
                  R"({~ @!=(a) @!/(N) @!=(b) @!/(V) @!%(x) "w"})"},
        TokenCase{"onym alone", {"w", {}, "t1"}, R"({~#t1 "w"})"},
        // A word without analyses is still a word of its own.
        TokenCase{"bare", {"w", {}, std::nullopt}, R"({~ "w"})"},
        TokenCase{"empty form", {"", {}, std::nullopt}, R"("")"},
        TokenCase{"analysed empty form", {"", {{"l", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}}, std::nullopt},
                  R"({~ @!=(l)})"}));

TEST(Build, DeepHeadingsStopNesting) {
    CorpusDocument document;
    for (std::uint64_t level = 1; level <= 5000; ++level) document.blocks.push_back(heading("h", level));
    VemraDocument out = build_epimerismos_document(std::move(document));
    std::size_t depth = 0;
    const std::vector<ParaNode>* blocks = &out.blocks;
    while (!blocks->empty()) {
        ++depth;
        blocks = &blocks->front().node.get<para::SimBlock>().grammata;
    }
    EXPECT_EQ(depth, 32u);
    EXPECT_EQ(kanonize_failure(out), std::nullopt);
}

TEST(SentenceText, MergesIntoTheLastText) {
    std::vector<SentenceElement> elements;
    push_sentence_text(elements, "");
    EXPECT_TRUE(elements.empty());
    push_sentence_text(elements, "a");
    push_sentence_text(elements, "b");
    elements.emplace_back(CorpusToken{"t", {}, std::nullopt});
    push_sentence_text(elements, "c");
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(std::get<std::string>(elements[0]), "ab");
    EXPECT_EQ(std::get<std::string>(elements[2]), "c");
}

}  // namespace
}  // namespace tolvo::vemra::test
