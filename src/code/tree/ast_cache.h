// Parsed syntax trees kept on disk, keyed by the grammar's identity and the
// text's digest, so that a later parse of the same text reads the arena back.
// Active only on a thread whose cache directory is set (TOLVO_AST_CACHE) and
// safe: a directory of the user's own that no one else may write.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "code/tree/syntax_tree.h"
#include "core/codec/digest.h"

namespace tolvo {

struct GrammarFingerprint {
    Sha256Digest digest{};
    std::uint32_t abi_version = 0;
    std::uint32_t symbol_count = 0;
    std::uint32_t field_count = 0;
    std::uint32_t state_count = 0;
};

// The thread's cache directory: TOLVO_AST_CACHE as it was at the thread's
// first parse. None when unset or empty, and none while the directory exists
// but belongs to another user or is writable by group or others.
std::optional<std::string> read_ast_cache_dir();
// Whether a cache root may be trusted: missing (it is then made private), or
// a directory of the effective user's that group and others cannot write.
bool safe_cache_root(const std::string& dir);

// Computed once per thread and language.
std::shared_ptr<const GrammarFingerprint> grammar_fingerprint(std::uint16_t language_id, const TSLanguage* language);

// 64 lower-case hexadecimal digits.
std::string hex_lower(const Sha256Digest& digest);
// An unsigned LEB128 of at most 10 bytes at `cursor`, which it advances.
bool read_varint(const std::uint8_t* bytes, std::size_t length, std::size_t& cursor, std::uint64_t& value);
// FNV-1a, 64-bit.
std::uint64_t fnv1a64(std::string_view bytes);

namespace ast_cache {

// DIR/ast/v1/NAME-FP8/HH/HEX.ormel
std::string cache_path(std::string_view dir, std::uint16_t language_id, const GrammarFingerprint& fingerprint,
                       const Sha256Digest& text_digest);

// The arena stored for this text, or none on any doubt.
std::optional<SyntaxArena> load(std::string_view dir, std::uint16_t language_id, const TSLanguage* language,
                                const Sha256Digest& text_digest, std::string_view text);

// Writes the arena through a private temporary file and a rename; any
// failure leaves nothing behind and is not reported.
void store(std::string_view dir, const SyntaxArena& arena, std::uint16_t language_id, const TSLanguage* language,
           const Sha256Digest& text_digest, std::uint64_t text_length);

// The file's bytes for an arena, or none when a node cannot be mapped onto
// the grammar's tables.
std::optional<std::string> encode(const SyntaxArena& arena, std::uint16_t language_id, const TSLanguage* language,
                                  const Sha256Digest& text_digest, std::uint64_t text_length);
// The arena of a file's bytes, or none when any check fails.
std::optional<SyntaxArena> decode(std::string_view file, std::uint16_t language_id, const TSLanguage* language,
                                  const Sha256Digest& text_digest, std::uint64_t text_length);

}  // namespace ast_cache

}  // namespace tolvo
