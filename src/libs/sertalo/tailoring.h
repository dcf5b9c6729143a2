#pragma once

// The embedded tailorings: the registry that finds a locale's file, and the parsers of the two
// file forms, the text form (one bucket of code points per line) and the JSON form (an
// alphabet with digraphs, precomposed letters, equivalents, derived letters, decompositions).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/sertalo/errors.h"

namespace tolvo::sertalo {

enum class TailoringTier : std::uint8_t { Perfect = 0, Deliberate = 1, Approximate = 2, Unsupported = 3 };
enum class TailoringForm : std::uint8_t { Text, Json };

struct EmbeddedTailoring {
    enum class Kind : std::uint8_t { File, Root, NotSupported };
    Kind kind = Kind::Root;
    TailoringForm form = TailoringForm::Text;
    std::string_view name;  // the file's name, for a File
    std::string_view text;
};

// Exact match, then ASCII case-insensitive, then the tag shortened at its last "-", repeatedly.
std::optional<EmbeddedTailoring> lookup_embedded_tailoring(std::string_view tag);

struct BucketList {
    std::vector<std::vector<std::uint32_t>> buckets;
    std::optional<std::string> locale;
    std::vector<std::string> aliases;
    std::vector<std::string> reorder;
    std::optional<TailoringTier> tier;
};

// Bit 1 "ll", 2 "lU", 4 "Ul", 8 "UU": the letter-case shapes in which a digraph forms.
using CasePatterns = std::uint8_t;
constexpr CasePatterns kDefaultCasePatterns = 13;

struct Digraph {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    CasePatterns cases = kDefaultCasePatterns;
};

struct Derived {
    std::string member;
    std::uint32_t key = 0;
    std::uint32_t mark = 0;
};

struct Decomposition {
    std::uint32_t key = 0;
    std::uint32_t base = 0;
    std::uint32_t mark = 0;
};

using MemberList = std::vector<std::pair<std::string, std::vector<std::uint32_t>>>;

struct Tailoring {
    std::string locale;
    std::vector<std::string> aliases;
    TailoringTier tier = TailoringTier::Perfect;
    std::vector<std::vector<std::string>> alphabet;
    std::vector<Digraph> digraphs;
    MemberList precomposed;
    MemberList equivalents;
    std::vector<Derived> derived;
    std::vector<Decomposition> decompositions;
    std::vector<std::string> reorder;
};

std::expected<BucketList, TailoringError> parse_bucket_list(std::string_view text);
std::expected<Tailoring, TailoringError> parse_tailoring_spec(std::string_view text);
std::optional<CasePatterns> parse_case_patterns(std::string_view text);

}  // namespace tolvo::sertalo
