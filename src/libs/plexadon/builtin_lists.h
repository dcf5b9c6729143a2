// The CLDR lists built into the library, one bond file text per language
// (generated into the build folder from the CLDR tree the build was given).
#pragma once

#include <optional>
#include <string_view>

namespace tolvo::plexadon {

// The bond file text of the language tag (one of de, en, es, fr, it, pt, ru,
// byte for byte); none for any other tag.
std::optional<std::string_view> builtin_list(std::string_view tag);

}  // namespace tolvo::plexadon
