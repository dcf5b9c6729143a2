#include "translate/jq/translate_jq.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvo {
namespace {

constexpr const char* projection =
    "value projection: scalar leaves agree with jq; a container projects as empty here \u2014 pipe it through | json "
    "to serialize the subtree";
constexpr const char* missing = "?: a missing key is an empty result in Tolvo (jq yields null, or a type error without ?)";
constexpr const char* slice = "slice: Tolvo streams the selected elements; jq boxes them into one array";
constexpr const char* map = "map: Tolvo streams the mapped values; jq boxes them into one array";
constexpr const char* keys = "keys: Tolvo streams the names; jq boxes them into one array";
constexpr const char* collect = "array collect: Tolvo streams the values; jq boxes them into one array";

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
    ::testing::Values(NotesCase{".a.b", {projection}}, NotesCase{".a?", {missing, projection}},
                      NotesCase{".a?.b?", {missing, projection}}, NotesCase{".[2:5]", {slice, projection}},
                      NotesCase{".[1:3] | map(.a)", {slice, map}}, NotesCase{"keys | length", {keys}},
                      NotesCase{".[] | select(.a)", {projection}},
                      NotesCase{".[] | select(.a == 1)", {projection}}, NotesCase{"map(.price) | add", {map}},
                      NotesCase{"[.[] | .a] | unique", {collect}}, NotesCase{".a | length", {}},
                      NotesCase{".[] | select(.a | .b?)", {missing, projection}},
                      NotesCase{"map(.a? | select(.b))", {missing, map}}));

TEST(JqErrors, SyntaxOffsetsCountCharacters) {
    auto translated = translate_jq("\xC3\xA9\xC3\xA9!");
    ASSERT_FALSE(translated.has_value());
    EXPECT_EQ(translated.error().kind, TranslateError::Kind::Syntax);
    EXPECT_EQ(translated.error().offset, 2u);
}

TEST(JqErrors, UnsupportedCarriesNoOffset) {
    auto translated = translate_jq("reduce .[] as $x (0; . + $x)");
    ASSERT_FALSE(translated.has_value());
    EXPECT_EQ(translated.error().display("jq"), "unsupported jq construct: the reduce construct");
    EXPECT_FALSE(translated.error().offset.has_value());
}

}  // namespace
}  // namespace tolvo
