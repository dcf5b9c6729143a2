#include "translate/jq/translate_jq.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvo {
namespace {

constexpr const char* missing_select =
    "select after a key: where the key is missing nothing is kept here; jq tests null and may keep it";
constexpr const char* order =
    "sort, unique, min and max: arrays and objects among the elements are ordered by their JSON text here; jq orders "
    "them by their contents";

struct NotesCase {
    const char* source;
    std::vector<std::string> notes;
};

class JqNotes : public ::testing::TestWithParam<NotesCase> {};

TEST_P(JqNotes, AreListedInOrderWithNeighboursOnce) {
    auto translated = translate_jq(GetParam().source);
    ASSERT_TRUE(translated.has_value()) << translated.error().display("jq");
    EXPECT_EQ(translated->notes, GetParam().notes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JqNotes,
    ::testing::Values(NotesCase{".", {}}, NotesCase{".[] | select(.a)", {}},
                      NotesCase{".a | select(.b)", {missing_select}}, NotesCase{"keys | length", {}},
                      NotesCase{".a.b[0][]", {}}, NotesCase{"sort", {order}}, NotesCase{".a?.b?[0]", {}},
                      NotesCase{".a | min", {order}}, NotesCase{"map(.price) | add", {}},
                      NotesCase{"map(.price) | max", {order}}, NotesCase{"map(.a) | length", {}},
                      NotesCase{"[.a]", {}}, NotesCase{"[.[] | .a] | sort", {order}}));

TEST(JqErrors, SyntaxOffsetsCountCharacters) {
    auto translated = translate_jq("\xC3\xA9\xC3\xA9!");
    ASSERT_FALSE(translated.has_value());
    EXPECT_EQ(translated.error().kind, TranslateError::Kind::Syntax);
    EXPECT_EQ(translated.error().offset, 2u);
}

TEST(JqErrors, RefusalsCarryTheOffsetOfTheConstructInCharacters) {
    auto translated = translate_jq("\xC3\xA9 | reduce .[] as $x (0; . + $x)");
    ASSERT_FALSE(translated.has_value());
    EXPECT_EQ(translated.error().display("jq"), "unsupported jq construct at offset 4: the reduce construct");
}

TEST(JqErrors, TheNestingBoundCarriesNoOffset) {
    auto translated = translate_jq(".[] | select(" + std::string(65, '(') + ".a" + std::string(65, ')') + ")");
    ASSERT_FALSE(translated.has_value());
    EXPECT_EQ(translated.error().display("jq"), "unsupported jq construct: nested more than 64 levels deep");
}

}  // namespace
}  // namespace tolvo
