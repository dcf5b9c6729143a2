// The identity of a grammar as cache files record it: the runtime's and the
// grammars' versions, the module's version, and every symbol and field name.
#include <array>

#include <tree_sitter/api.h>

#include "code/tree/ast_cache.h"
#include "code/tree/grammar.h"

namespace tolvo {

namespace {

constexpr std::string_view kVersions =
    "tree-sitter=0.24.7;tree-sitter-c=0.23.4;tree-sitter-javascript=0.23.1;tree-sitter-python=0.23.6;"
    "tree-sitter-rust=0.23.3";
constexpr std::string_view kModuleVersion = "0.38.0";

void put_u16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void put_text(std::string& out, std::string_view text) {
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

std::shared_ptr<const GrammarFingerprint> compute(const TSLanguage* language) {
    auto fp = std::make_shared<GrammarFingerprint>();
    fp->abi_version = ts_language_version(language);
    fp->symbol_count = ts_language_symbol_count(language);
    fp->field_count = ts_language_field_count(language);
    fp->state_count = grammar_state_count(language);
    std::string text;
    put_text(text, kVersions);
    put_text(text, kModuleVersion);
    put_u32(text, fp->symbol_count);
    for (std::uint32_t s = 0; s < fp->symbol_count; ++s) {
        const auto symbol = static_cast<TSSymbol>(s);
        const char* name = ts_language_symbol_name(language, symbol);
        if (name == nullptr) continue;
        put_u16(text, symbol);
        text.push_back(ts_language_symbol_type(language, symbol) == TSSymbolTypeRegular ? 1 : 0);
        put_text(text, name);
    }
    put_u32(text, fp->field_count);
    for (std::uint32_t f = 1; f <= fp->field_count; ++f) {
        const char* name = ts_language_field_name_for_id(language, static_cast<TSFieldId>(f));
        if (name == nullptr) continue;
        put_u16(text, static_cast<std::uint16_t>(f));
        put_text(text, name);
    }
    fp->digest = sha256(text);
    return fp;
}

}  // namespace

std::shared_ptr<const GrammarFingerprint> grammar_fingerprint(std::uint16_t language_id, const TSLanguage* language) {
    thread_local std::array<std::shared_ptr<const GrammarFingerprint>, 5> prints;
    std::shared_ptr<const GrammarFingerprint>& slot = prints[language_id < prints.size() ? language_id : 0];
    if (!slot) slot = compute(language);
    return slot;
}

}  // namespace tolvo
