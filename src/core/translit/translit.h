// Transliteration into Latin letters under a named scheme, and the
// modernisation of historical spellings under a named table. Both are pure:
// the input is borrowed, the result is a new text, and the only failure is an
// unknown name, given as the message the built-ins record.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tolvo {

enum class TranslitScheme {
  Iso,  // the automatic scheme: each run of one script under that script's own
  Iso9,
  Gost,
  Bgn,
  Scientific,
  Passport,
  Iso843,
  Iso9985,
  Iso9984,
  Iso259,
  Iso233,
  Iso15919,
  Iso11940,
  Iso3602,
};

enum class SpellingTable { Ru1918, LongS };

// The scheme for a name, lower-cased in ASCII only and matched exactly
// ("gost-b", "гост", "kunrei", …); the empty name is `iso`.
std::expected<TranslitScheme, std::string> translit_scheme(std::string_view name);

// The text (brought to NFC first) in Latin letters, or "translit: unknown
// scheme '…' (…)".
std::expected<std::string, std::string> transliterate(std::string_view text, std::string_view scheme);

// The text (brought to NFC first) with its old spellings replaced:
// "ru-1918" (Russian before the 1918 reform) or "long-s" (long s and the
// typographic ligatures); or "modernize: unknown spelling table '…' (…)".
std::expected<std::string, std::string> modernize_spelling(std::string_view text, std::string_view table);

}  // namespace tolvo
