#pragma once
// One entry for every source language: the query text of a translation with
// its notes, or the error's display text.

#include <expected>
#include <string>
#include <string_view>

#include "translate/translation.h"

namespace tolvo {

// lang is "jq", "xpath" or "sql"; any other is refused by name. A schema,
// where given, is that of the tables a SQL query will run over; the other
// languages take none.
std::expected<Translation, std::string> translate_query(std::string_view source, std::string_view lang,
                                                        const SourceSchema* schema = nullptr);

}  // namespace tolvo
