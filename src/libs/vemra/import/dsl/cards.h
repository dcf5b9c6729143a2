// The text of a dictionary file and its split into header values and cards.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/model/error.h"

namespace tolvo::vemra::dsl {

struct DslCard {
    std::vector<std::string> headwords;  // unindented lines, trailing white space removed
    std::vector<std::string> body;       // indented lines, trimmed
};

struct DslDictionary {
    std::optional<std::string> name;
    std::optional<std::string> index_language;
    std::optional<std::string> contents_language;
    std::optional<std::string> include;
    std::vector<DslCard> cards;
};

// UTF-16 by its byte-order mark or, without one, by the NULs of its ASCII
// characters, UTF-8, else Latin-1 or the Windows-1251 that
// a "#SOURCE_CODE_PAGE" line among the first eight declares; line ends as
// line feeds. Gzip data is refused.
std::expected<std::string, VemraError> decode_dsl_text(std::string_view bytes);

// Comments "{{…}}" (nesting) removed, then header lines before the first
// card and cards apart by blank lines. Never fails.
DslDictionary parse_dsl_cards(std::string_view text);

}  // namespace tolvo::vemra::dsl
