#include "code/tree/grammar.h"

#include <array>

#include <tree_sitter/parser.h>

extern "C" {
const TSLanguage* tree_sitter_c(void);
const TSLanguage* tree_sitter_javascript(void);
const TSLanguage* tree_sitter_python(void);
const TSLanguage* tree_sitter_rust(void);
}

namespace tolvo {

namespace {

struct GrammarRow {
    std::string_view extension;
    const TSLanguage* (*language)();
    std::uint16_t id;
};

constexpr std::array<GrammarRow, 8> kGrammars{{
    {"rs", &tree_sitter_rust, 1},
    {"py", &tree_sitter_python, 2},
    {"js", &tree_sitter_javascript, 3},
    {"mjs", &tree_sitter_javascript, 3},
    {"cjs", &tree_sitter_javascript, 3},
    {"jsx", &tree_sitter_javascript, 3},
    {"c", &tree_sitter_c, 4},
    {"h", &tree_sitter_c, 4},
}};

const GrammarRow* row_for(std::string_view extension) {
    for (const GrammarRow& row : kGrammars)
        if (row.extension == extension) return &row;
    return nullptr;
}

}  // namespace

std::optional<Grammar> grammar_for_extension(std::string_view extension) {
    const GrammarRow* row = row_for(extension);
    if (row == nullptr) return std::nullopt;
    return Grammar{row->language(), row->id, language_name_for_id(row->id)};
}

bool has_grammar(std::string_view extension) { return row_for(extension) != nullptr; }

std::uint16_t language_id_for_extension(std::string_view extension) {
    const GrammarRow* row = row_for(extension);
    return row == nullptr ? 0 : row->id;
}

std::string_view language_name_for_id(std::uint16_t id) {
    switch (id) {
        case 1: return "rust";
        case 2: return "python";
        case 3: return "javascript";
        case 4: return "c";
        default: return "unknown";
    }
}

std::uint32_t grammar_state_count(const TSLanguage* language) { return language->state_count; }

}  // namespace tolvo
