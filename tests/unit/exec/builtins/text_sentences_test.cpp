// `sentences` and `sc` cut by the run's sentence splitter when the run has one, and by the
// Unicode sentence boundaries otherwise.
#include <gtest/gtest.h>

#include "support/query_lines.h"

namespace tolvo::text_sentences_test {
namespace {

// Cuts after every ";" and keeps the pieces as they are, spaces included.
class SemicolonSplitter final : public SentenceSplitter {
public:
    std::vector<std::string> split(std::string_view text) const override {
        std::vector<std::string> out;
        std::size_t from = 0;
        for (std::size_t at; (at = text.find(';', from)) != std::string_view::npos; from = at + 1)
            out.emplace_back(text.substr(from, at + 1 - from));
        out.emplace_back(text.substr(from));
        return out;
    }
};

constexpr const char* kDoc = R"({"t": " One. Two; three … ; ", "dots": "… ¿?"})";

TEST(Sentences, TheRunsSplitterCutsAndEachPieceIsTrimmed) {
    RunOptions options;
    options.sentence_splitter = std::make_shared<SemicolonSplitter>();
    EXPECT_EQ(run_lines("/t:: | sentences", kDoc, options),
              (std::vector<std::string>{"One. Two;", "three … ;"}));
    EXPECT_EQ(run_lines("/t:: | sc", kDoc, options), (std::vector<std::string>{"2"}));
    // The splitter's pieces need no letter: only empty ones are dropped.
    EXPECT_EQ(run_lines("/dots:: | sentences", kDoc, options), (std::vector<std::string>{"… ¿?"}));
}

TEST(Sentences, WithoutASplitterUnicodeBoundariesAndOnlyPiecesWithALetterOrDigit) {
    EXPECT_EQ(run_lines("/t:: | sentences", kDoc), (std::vector<std::string>{"One.", "Two; three … ;"}));
    EXPECT_EQ(run_lines("/dots:: | sc", kDoc), (std::vector<std::string>{"0"}));
}

}  // namespace
}  // namespace tolvo::text_sentences_test
