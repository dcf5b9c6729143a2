// The encoding built-ins and `pretty` of a value that is not a table, run end to end.
#include <gtest/gtest.h>

#include "support/query_lines.h"

namespace tolvo {
namespace {

constexpr const char* kDoc =
    R"({"d": {"empty": "", "f": "f", "abc": "abc", "e": "é", "hello": "hello", "n": 42, "nothing": null,
        "c3a9": "c3a9", "c3": "c3", "odd": "abc", "b64": "Y Q = =", "y": "Y", "ck": "C-4", "cu": "CU",
        "b32": "ME======", "lone": "\u00ff"}})";

struct Case {
  const char* query;
  std::vector<std::string> lines;
};

class EncodingBuiltins : public ::testing::TestWithParam<Case> {};

TEST_P(EncodingBuiltins, Gives) { EXPECT_EQ(run_lines(GetParam().query, kDoc), GetParam().lines) << GetParam().query; }

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodingBuiltins,
    ::testing::Values(
        Case{"/d::empty | sha256", {"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}},
        Case{"/d::abc | sha256", {"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}},
        Case{"/d::empty | base64", {""}}, Case{"/d::f | base64", {"Zg=="}}, Case{"/d::f | base64url", {"Zg"}},
        Case{"/d::f | base32", {"MY======"}}, Case{"/d::hello | crockford32", {"D1JPRV3F"}},
        Case{"/d::e | hex", {"c3a9"}}, Case{"/d::lone | hex", {"c3bf"}},
        // the display text of a number and of null
        Case{"/d::n | hex", {"3432"}}, Case{"/d::nothing | base64", {""}},
        Case{"/d::c3a9 | decode(hex) | json", {R"("é")"}}, Case{"/d::c3 | decode(hex) | json", {"null"}},
        Case{"/d::odd | decode(hex) | json", {"null"}}, Case{"/d::b64 | decode(base64) | json", {R"("a")"}},
        Case{"/d::y | dec(base64) | json", {"null"}}, Case{"/d::ck | decode(crockford32) | json", {R"("a")"}},
        Case{"/d::cu | decode(crockford32) | json", {"null"}}, Case{"/d::b32 | decode(base32) | json", {R"("a")"}},
        Case{"/d::e | base64url | decode(base64url) | json", {R"("é")"}},
        // a document scheme without the readers handed in reads nothing
        Case{"/d::n | decode(json) | json", {"null"}},
        Case{"/d::n | pretty", {"42"}}, Case{"/d::nothing | pretty | json", {R"("")"}}));

}  // namespace
}  // namespace tolvo
