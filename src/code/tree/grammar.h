// The four grammars, chosen by a file extension already lowered to ASCII
// lower case and without its dot.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

struct TSLanguage;

namespace tolvo {

struct Grammar {
    const TSLanguage* language = nullptr;  // static tables of the grammar
    std::uint16_t id = 0;                  // the language id cache files carry
    std::string_view name;                 // "rust", "python", "javascript", "c"
};

// Compared exactly, so "PY" has none: callers lower the extension first.
std::optional<Grammar> grammar_for_extension(std::string_view extension);
bool has_grammar(std::string_view extension);
// 0 when the extension has no grammar.
std::uint16_t language_id_for_extension(std::string_view extension);
// The cache directory name of a language id, "unknown" for any other.
std::string_view language_name_for_id(std::uint16_t id);

// The grammar's count of parse states, which the runtime's interface does
// not give: read from the grammar's own table.
std::uint32_t grammar_state_count(const TSLanguage* language);

}  // namespace tolvo
