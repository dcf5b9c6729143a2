// Reading one entry of a reference list, written by hand to a citation
// standard, into named fields, the kind of work (its genus) and the entry's
// number in the list (its label). Pure text functions: nothing here writes
// references, records messages or fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/value/hash_keys.h"

namespace tolvo {

// One field: a name of the fixed vocabulary and a non-empty trimmed value.
struct ReferenceField {
  std::string_view name;
  std::string value;
};

// The fields in the order the reader set them; a name occurs at most once.
using ReferenceFields = std::vector<ReferenceField>;

struct ParsedReference {
  ReferenceFields fields;
  std::optional<std::string> label;
  std::optional<std::string_view> genus;  // a word of the fixed vocabulary
};

// The standards in the order the unknown-standard message lists them.
inline constexpr std::string_view kReferenceStandards[] = {"gost", "gb7714", "cmos", "ams"};

// "bibref: unknown standard "NAME" — this build reads gost, gb7714, cmos, ams".
std::string unknown_reference_standard_message(std::string_view name);

// The error message for an unknown standard, nothing when the text does not
// read as a reference of the standard, else the reference.
using ReferenceResult = std::variant<std::string, std::optional<ParsedReference>>;
ReferenceResult parse_reference(std::string_view standard, std::string_view text);

// Trims the value, drops every trailing ";" and ",", trims again; stores it
// unless empty or the name is held already (the first value wins).
void set_field(ReferenceFields& fields, std::string_view name, std::string_view value);

// Full-width and CJK marks as ASCII, every dash of U+2012 to U+2015 as "–",
// runs of white space as one space, trimmed.
std::string normalize_reference_text(std::string_view text);

// A run of exactly four ASCII digits from 1500 to 2099: the leftmost, the rightmost.
std::optional<std::string> find_first_year(std::string_view text);
std::optional<std::string> find_last_year(std::string_view text);
// «12-15.» gives «12–15»; digits and dashes only, beginning with a digit.
std::optional<std::string> normalize_pages(std::string_view text);
// A DOI after "doi" or after a resolver address ending in "/".
std::optional<std::string> find_doi(std::string_view text);
// The earliest "http://" or "https://" address.
std::optional<std::string> find_url(std::string_view text);

// The Latin alias of an English field name; "nota" for any other name.
std::string_view latin_field_name(std::string_view name);
// Each Latin alias to its English name, 19 pairs, in a fresh map.
std::unordered_map<std::string, std::string, KeyedTextHash> latin_to_english_fields();

// Word tests of the readers.
bool has_non_digit(std::string_view text);
bool has_non_digit_or_space(std::string_view text);
// «J.», «J.-P.», «A.B.»: ends in ".", upper-case start, at most two letters,
// only letters, "-" and ".".
bool looks_like_initial(std::string_view word);
// «A.», «Дж.», «A..»: ends in "."; without its trailing "." one or two
// letters, the first upper-case.
bool looks_like_bare_initial(std::string_view word);
// The value under a name (compared exactly), or none.
std::optional<std::string_view> lookup_pair_text(const ReferenceFields& fields, std::string_view name);
std::vector<std::pair<std::string, std::string>> copy_field_pairs(const ReferenceFields& fields);
// The first segment holding "(", ending in ")" and holding a year.
std::optional<std::size_t> find_year_segment(const std::vector<std::string_view>& segments);

// Character classes of the readers: a letter is an ASCII letter or an
// alphabetic character from U+00AA up; an upper-case letter ASCII A to Z or
// upper-case from U+00C0 up.
bool is_reference_letter(char32_t c);
bool is_reference_upper(char32_t c);
// The first code point of the text, or 0 for the empty text.
char32_t first_code_point(std::string_view text);

// The per-standard readers: the normalised, label-free, trimmed entry.
std::optional<ParsedReference> parse_gost_reference(std::string_view text);
std::optional<ParsedReference> parse_gb7714_reference(std::string_view text);
std::optional<ParsedReference> parse_cmos_reference(std::string_view text);
std::optional<ParsedReference> parse_ams_reference(std::string_view text);

// Small text helpers the readers share.
namespace bibref_text {
inline constexpr std::string_view kEnDash = "\u2013";
std::string_view trim(std::string_view s);
std::string_view strip_trailing(std::string_view s, std::string_view chars);
std::string_view strip_leading(std::string_view s, std::string_view chars);
bool starts_with(std::string_view s, std::string_view p);
bool ends_with(std::string_view s, std::string_view p);
bool contains(std::string_view s, std::string_view p);
bool all_ascii_digits(std::string_view s);  // false for the empty text
std::vector<std::string_view> split_on(std::string_view s, char c);
std::vector<std::string_view> words(std::string_view s);  // runs of non-space
}  // namespace bibref_text

}  // namespace tolvo
