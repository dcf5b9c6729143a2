#include "libs/domivel/blake3.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "libs/domivel/cella.h"

namespace tolvo::domivel {
namespace {

std::string hex(std::string_view bytes) { return hash_to_hex(blake3(bytes)); }

// The input of the published test vectors: byte i is i mod 251.
std::string vector_input(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
    return s;
}

// What `b3sum` answers for the bytes, or empty when it cannot be run.
std::string b3sum(const std::string& bytes) {
    // One file per process: builds of other checkouts run this test at the same time.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tolvo_blake3_input." + std::to_string(::getpid()));
    std::ofstream(file, std::ios::binary) << bytes;
    std::string out;
    if (FILE* pipe = popen(("b3sum --no-names '" + file.string() + "'").c_str(), "r")) {
        char buffer[128];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    std::filesystem::remove(file);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(Blake3, PublishedDigests) {
    EXPECT_EQ(hex(""), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
    EXPECT_EQ(hex("abc"), "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
    EXPECT_EQ(hex(vector_input(1)), "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213");
}

class Blake3Vectors : public testing::TestWithParam<std::size_t> {};

// The lengths of the published vectors: every boundary of block, chunk and
// subtree up to 100 KiB.
TEST_P(Blake3Vectors, MatchesB3sum) {
    const std::string input = vector_input(GetParam());
    const std::string expected = b3sum(input);
    ASSERT_FALSE(expected.empty()) << "b3sum (scripts/install-deps.sh installs it) gave no digest";
    EXPECT_EQ(hex(input), expected);
}

INSTANTIATE_TEST_SUITE_P(Lengths, Blake3Vectors,
                         testing::Values(0, 1, 63, 64, 65, 127, 128, 129, 1023, 1024, 1025, 2048, 2049, 3072, 3073,
                                         4096, 4097, 5120, 5121, 6144, 6145, 7168, 7169, 8192, 8193, 16384, 31744,
                                         102400));

TEST(Blake3, RandomInputsMatchB3sum) {
    std::mt19937 random(84);
    for (int round = 0; round < 8; ++round) {
        std::string input(std::uniform_int_distribution<std::size_t>(0, 300000)(random), '\0');
        for (char& c : input) c = static_cast<char>(random());
        const std::string expected = b3sum(input);
        ASSERT_FALSE(expected.empty()) << "b3sum (scripts/install-deps.sh installs it) gave no digest";
        EXPECT_EQ(hex(input), expected) << "length " << input.size();
    }
}

struct MetaCase {
    std::string text;
    bool ok;
};

class MetaFile : public testing::TestWithParam<MetaCase> {};

constexpr std::string_view kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST_P(MetaFile, ParsesOnlyTheExactForm) {
    EXPECT_EQ(parse_blob_meta(GetParam().text).has_value(), GetParam().ok) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, MetaFile,
    testing::Values(MetaCase{"size 0\nsha256 " + std::string(kEmptySha) + "\n", true},
                    MetaCase{"size 9223372036854775807\nsha256 " + std::string(kEmptySha) + "\n", true},
                    MetaCase{"size 9223372036854775808\nsha256 " + std::string(kEmptySha) + "\n", false},
                    MetaCase{"size 007\nsha256 " + std::string(kEmptySha) + "\n", false},
                    MetaCase{"size \nsha256 " + std::string(kEmptySha) + "\n", false},
                    MetaCase{"size 0\r\nsha256 " + std::string(kEmptySha) + "\n", false},
                    MetaCase{"size 0\nsha256 E3B0" + std::string(kEmptySha.substr(4)) + "\n", false},
                    MetaCase{"size 0\nsha256 " + std::string(kEmptySha), false},
                    MetaCase{"size 0\nsha256 " + std::string(kEmptySha) + "\n\n", false},
                    MetaCase{"size 0 \nsha256 " + std::string(kEmptySha) + "\n", false}));

struct NameCase {
    std::string text;
    std::string message;  // empty: valid
};

class PinaxNames : public testing::TestWithParam<NameCase> {};

TEST_P(PinaxNames, AreCheckedInOrder) {
    auto checked = check_pinax_name(GetParam().text);
    EXPECT_EQ(checked ? std::string() : std::string(message(checked.error())), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Names, PinaxNames,
                         testing::Values(NameCase{"", "name is empty"},
                                         NameCase{std::string(255, 'a'), ""},
                                         NameCase{std::string(255, 'a') + "/", "name exceeds 255 octets"},
                                         NameCase{"a/b", "name contains '/'"},
                                         NameCase{std::string("a\0b", 3), "name contains NUL"},
                                         NameCase{".", "name is '.' or '..'"},
                                         NameCase{"..", "name is '.' or '..'"},
                                         NameCase{"...", ""}, NameCase{"head", ""}));

TEST(HashHex, RefusesWrongLengthBeforeCase) {
    EXPECT_EQ(hash_from_hex(std::string(63, 'a')).error(), HashHexError::WrongLength);
    EXPECT_EQ(hash_from_hex(std::string(63, 'a') + "A").error(), HashHexError::InvalidChar);
    EXPECT_EQ(hash_from_hex(std::string(64, 'a') + "A").error(), HashHexError::WrongLength);
    const std::string text = hex("x");
    EXPECT_EQ(hash_to_hex(*hash_from_hex(text)), text);
}

}  // namespace
}  // namespace tolvo::domivel
