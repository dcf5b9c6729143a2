#include <string>

#include <gtest/gtest.h>

#include "net/http/body_text.h"

namespace tolvo::http {
namespace {

struct QuotedCase {
    const char* name;
    std::string text;
    std::string quoted;
};

class QuotedError : public testing::TestWithParam<QuotedCase> {};

// A text of any size quotes as a few hundred characters that say how much was left out; a cut
// never splits a character.
TEST_P(QuotedError, CutsAndSaysHowMuchWasLeftOut) { EXPECT_EQ(quoted_error(GetParam().text), GetParam().quoted); }

INSTANTIATE_TEST_SUITE_P(
    Texts, QuotedError,
    testing::Values(QuotedCase{"Short", "bad request", "bad request"},
                    QuotedCase{"JustFits", std::string(300, 'a'), std::string(300, 'a')},
                    QuotedCase{"OneByteOver", std::string(301, 'a'), std::string(300, 'a') + "\u2026 (1 byte left out)"},
                    QuotedCase{"Megabytes", std::string(5'000'000, 'm'),
                               std::string(300, 'm') + "\u2026 (4999700 bytes left out)"},
                    // "é" takes bytes 299 and 300: the cut goes before it.
                    QuotedCase{"AtACharacter", std::string(299, 'a') + "\u00e9" + "bc",
                               std::string(299, 'a') + "\u2026 (4 bytes left out)"}),
    [](const testing::TestParamInfo<QuotedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvo::http
