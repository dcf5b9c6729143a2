#pragma once
// One entry for every source language: the query text of a translation, or
// the error's display text.

#include <expected>
#include <string>
#include <string_view>

namespace tolvo {

// lang is "jq", "xpath" or "sql"; any other is refused by name.
std::expected<std::string, std::string> translate_query(std::string_view source, std::string_view lang);

}  // namespace tolvo
