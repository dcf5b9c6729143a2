#include "core/value/siphash.h"

#include "core/value/hash_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvo {
namespace {

std::string iota_bytes(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i));
    return s;
}

struct Vector {
    std::string input;
    std::uint64_t expected;
};

// Zero key: the digest every process agrees on. Reference values from an independent
// SipHash-1-3 implementation (a CPython 3.11 interpreter hashing bytes with its seed at zero).
const Vector kZeroKey[] = {
    {"a", 0x407448d2b89b1813ULL},
    {"abc", 0xc03bc3a0042630f2ULL},
    {iota_bytes(1), 0x68a914128e01e473ULL},
    {iota_bytes(8), 0xead411e67ebe2eeaULL},
    {iota_bytes(15), 0xf30eb725bb91c9eaULL},
};

class SipHash13ZeroKey : public ::testing::TestWithParam<Vector> {};

TEST_P(SipHash13ZeroKey, MatchesReference) {
    EXPECT_EQ(siphash13(0, 0, GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Vectors, SipHash13ZeroKey, ::testing::ValuesIn(kZeroKey));

// The round machine with two compression and four finalisation rounds is SipHash-2-4, whose
// published vectors (key 00..0f, input 00..n-1) check the key schedule and the tail handling.
TEST(SipHash, RoundMachineGivesPublishedSipHash24) {
    const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    const std::uint64_t expected[] = {0x726fdb47dd0e0e31ULL, 0x74f839c593dc67fdULL,
                                      0x0d6c8009d9a94f5aULL, 0x85676696d7fb7e2dULL};
    for (std::size_t n = 0; n < 4; ++n) {
        SipHasher13 hasher(k0, k1, 2, 4);
        hasher.write(iota_bytes(n));
        EXPECT_EQ(hasher.finish(), expected[n]) << n;
    }
}

TEST(SipHash, SplitWritesEqualOneWrite) {
    const std::string text = "the quick brown fox jumps over the lazy dog";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        SipHasher13 hasher(3, 5);
        hasher.write(std::string_view(text).substr(0, cut));
        hasher.write(std::string_view(text).substr(cut));
        EXPECT_EQ(hasher.finish(), siphash13(3, 5, text)) << cut;
    }
}

TEST(SipHash, KeyChangesTheHash) {
    EXPECT_NE(siphash13(0, 0, "abc"), siphash13(1, 0, "abc"));
    EXPECT_NE(siphash13(0, 0, "abc"), siphash13(0, 1, "abc"));
}

TEST(SipHash, WriteU64IsLittleEndian) {
    SipHasher13 a;
    a.write_u64(0x0706050403020100ULL);
    EXPECT_EQ(a.finish(), siphash13(0, 0, iota_bytes(8)));
}

TEST(HashKeys, EachMapRaisesTheFirstKeyByOne) {
    const HashKeys a = next_map_hash_keys();
    const HashKeys b = next_map_hash_keys();
    EXPECT_EQ(b.k0, a.k0 + 1);
    EXPECT_EQ(b.k1, a.k1);
}

}  // namespace
}  // namespace tolvo
