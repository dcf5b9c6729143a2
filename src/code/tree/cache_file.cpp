// The cache file's bytes: a fixed header naming the grammar and the text,
// the kind and field tables, seven varints per node, and an FNV-1a sum.
#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

#include <tree_sitter/api.h>

#include "code/tree/ast_cache.h"
#include "code/tree/grammar.h"

namespace tolvo {

namespace {

constexpr std::string_view kMagic = "TOLVOAST";
constexpr std::size_t kHeaderSize = 124;
constexpr std::size_t kSmallestFile = kHeaderSize + 8;
constexpr std::uint64_t kMostReserved = 1'048'576;

void put_le(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint64_t get_le(const std::uint8_t* at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | at[i];
    return v;
}

void put_varint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// Numbers each distinct grammar id in order of first use.
struct UseTable {
    std::unordered_map<std::uint16_t, std::uint64_t> index;
    std::vector<std::uint16_t> ids;

    std::uint64_t number(std::uint16_t id) {
        auto [it, added] = index.try_emplace(id, ids.size());
        if (added) ids.push_back(id);
        return it->second;
    }
};

// The grammar's id for a node kind, checked to name exactly that kind.
std::optional<std::uint16_t> symbol_of_kind(const TSLanguage* language, std::string_view kind) {
    const TSSymbol symbol =
        ts_language_symbol_for_name(language, kind.data(), static_cast<std::uint32_t>(kind.size()), true);
    const char* name = ts_language_symbol_name(language, symbol);
    if (name == nullptr || kind != name) return std::nullopt;
    return symbol;
}

std::optional<std::uint16_t> field_of_name(const TSLanguage* language, std::string_view field) {
    const TSFieldId id = ts_language_field_id_for_name(language, field.data(), static_cast<std::uint32_t>(field.size()));
    if (id == 0) return std::nullopt;
    const char* name = ts_language_field_name_for_id(language, id);
    if (name == nullptr || field != name) return std::nullopt;
    return id;
}

bool add_overflows(std::uint64_t a, std::uint64_t b, std::uint64_t& sum) { return __builtin_add_overflow(a, b, &sum); }

}  // namespace

std::string hex_lower(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (std::uint8_t b : digest) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

bool read_varint(const std::uint8_t* bytes, std::size_t length, std::size_t& cursor, std::uint64_t& value) {
    std::uint64_t v = 0;
    for (int i = 0; i < 10; ++i) {
        if (cursor >= length) return false;
        const std::uint8_t b = bytes[cursor++];
        if (i == 9) {
            // The tenth byte holds bit 63 alone.
            if (b > 1) return false;
            value = v | (std::uint64_t{b} << 63);
            return true;
        }
        v |= std::uint64_t{b & 0x7Fu} << (7 * i);
        if ((b & 0x80) == 0) {
            value = v;
            return true;
        }
    }
    return false;
}

std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

namespace ast_cache {

std::string cache_path(std::string_view dir, std::uint16_t language_id, const GrammarFingerprint& fingerprint,
                       const Sha256Digest& text_digest) {
    const std::string hex = hex_lower(text_digest);
    std::string path(dir);
    if (path.empty() || path.back() != '/') path += '/';
    path += "ast/v1/";
    path += language_name_for_id(language_id);
    path += '-';
    path += hex_lower(fingerprint.digest).substr(0, 8);
    path += '/';
    path += hex.substr(0, 2);
    path += '/';
    path += hex;
    path += ".ormel";
    return path;
}

std::optional<std::string> encode(const SyntaxArena& arena, std::uint16_t language_id, const TSLanguage* language,
                                  const Sha256Digest& text_digest, std::uint64_t text_length) {
    const std::shared_ptr<const GrammarFingerprint> fp = grammar_fingerprint(language_id, language);
    UseTable kinds;
    UseTable fields;
    // Kind texts are looked up once per distinct symbol of the arena.
    std::unordered_map<std::uint16_t, std::uint64_t> kind_of_symbol;
    std::vector<std::uint64_t> kind_codes(arena.nodes.size());
    std::vector<std::uint64_t> field_codes(arena.nodes.size());
    for (std::size_t i = 0; i < arena.nodes.size(); ++i) {
        const SyntaxNode& node = arena.nodes[i];
        auto known = kind_of_symbol.find(node.symbol);
        if (known == kind_of_symbol.end()) {
            const char* kind = ts_language_symbol_name(language, node.symbol);
            if (kind == nullptr) return std::nullopt;
            const std::optional<std::uint16_t> symbol = symbol_of_kind(language, kind);
            if (!symbol) return std::nullopt;
            known = kind_of_symbol.emplace(node.symbol, kinds.number(*symbol)).first;
        }
        kind_codes[i] = known->second;
        if (node.field_id != 0) {
            const char* name = ts_language_field_name_for_id(language, node.field_id);
            if (name == nullptr) return std::nullopt;
            const std::optional<std::uint16_t> field = field_of_name(language, name);
            if (!field) return std::nullopt;
            field_codes[i] = fields.number(*field) + 1;
        }
    }
    if (kinds.ids.size() > 0xFFFF || fields.ids.size() > 0xFFFF) return std::nullopt;
    std::string out;
    out.reserve(kHeaderSize + arena.nodes.size() * 8 + 16);
    out.append(kMagic);
    put_le(out, 1, 2);
    put_le(out, 0, 2);
    put_le(out, language_id, 2);
    put_le(out, 0, 2);
    put_le(out, fp->abi_version, 4);
    put_le(out, fp->symbol_count, 4);
    put_le(out, fp->field_count, 4);
    put_le(out, fp->state_count, 4);
    put_le(out, 0, 8);
    out.append(reinterpret_cast<const char*>(fp->digest.data()), fp->digest.size());
    out.append(reinterpret_cast<const char*>(text_digest.data()), text_digest.size());
    put_le(out, text_length, 8);
    put_le(out, arena.nodes.size(), 8);
    put_le(out, kinds.ids.size(), 2);
    put_le(out, fields.ids.size(), 2);
    for (std::uint16_t id : kinds.ids) put_varint(out, id);
    for (std::uint16_t id : fields.ids) put_varint(out, id);
    std::uint64_t previous_start = 0;
    std::uint64_t previous_line = 0;
    for (std::size_t i = 0; i < arena.nodes.size(); ++i) {
        const SyntaxNode& node = arena.nodes[i];
        const std::uint64_t start_line = std::uint64_t{node.start_row} + 1;
        const std::uint64_t end_line = std::uint64_t{node.end_row} + 1;
        if ((i > 0 && node.parent >= i) || node.start_byte < previous_start || start_line < previous_line ||
            node.end_byte < node.start_byte || end_line < start_line)
            return std::nullopt;
        put_varint(out, i == 0 ? 0 : i - node.parent);
        put_varint(out, kind_codes[i]);
        put_varint(out, field_codes[i]);
        put_varint(out, node.start_byte - previous_start);
        put_varint(out, node.end_byte - node.start_byte);
        put_varint(out, start_line - previous_line);
        put_varint(out, end_line - start_line);
        previous_start = node.start_byte;
        previous_line = start_line;
    }
    put_le(out, fnv1a64(out), 8);
    return out;
}

std::optional<SyntaxArena> decode(std::string_view file, std::uint16_t language_id, const TSLanguage* language,
                                  const Sha256Digest& text_digest, std::uint64_t text_length) {
    if (file.size() < kSmallestFile) return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    const std::size_t body = file.size() - 8;
    if (get_le(bytes + body, 8) != fnv1a64(file.substr(0, body))) return std::nullopt;
    if (file.substr(0, 8) != kMagic || get_le(bytes + 8, 2) != 1 || get_le(bytes + 12, 2) != language_id)
        return std::nullopt;
    const std::shared_ptr<const GrammarFingerprint> fp = grammar_fingerprint(language_id, language);
    if (get_le(bytes + 16, 4) != fp->abi_version || get_le(bytes + 20, 4) != fp->symbol_count ||
        get_le(bytes + 24, 4) != fp->field_count || get_le(bytes + 28, 4) != fp->state_count ||
        std::memcmp(bytes + 40, fp->digest.data(), 32) != 0)
        return std::nullopt;
    if (std::memcmp(bytes + 72, text_digest.data(), 32) != 0 || get_le(bytes + 104, 8) != text_length)
        return std::nullopt;
    const std::uint64_t count = get_le(bytes + 112, 8);
    const std::uint64_t kind_count = get_le(bytes + 120, 2);
    const std::uint64_t field_count = get_le(bytes + 122, 2);
    std::size_t cursor = kHeaderSize;
    std::vector<std::uint16_t> kinds;
    for (std::uint64_t k = 0; k < kind_count; ++k) {
        std::uint64_t id = 0;
        if (!read_varint(bytes, body, cursor, id) || id > 0xFFFF) return std::nullopt;
        if (ts_language_symbol_name(language, static_cast<TSSymbol>(id)) == nullptr) return std::nullopt;
        kinds.push_back(static_cast<std::uint16_t>(id));
    }
    std::vector<std::uint16_t> fields;
    for (std::uint64_t f = 0; f < field_count; ++f) {
        std::uint64_t id = 0;
        if (!read_varint(bytes, body, cursor, id) || id > 0xFFFF) return std::nullopt;
        if (ts_language_field_name_for_id(language, static_cast<TSFieldId>(id)) == nullptr) return std::nullopt;
        fields.push_back(static_cast<std::uint16_t>(id));
    }
    SyntaxArena arena;
    arena.nodes.reserve(std::min<std::uint64_t>({(file.size() - 8) / 7, count, kMostReserved}));
    std::uint64_t start = 0;
    std::uint64_t line = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t v[7];
        for (std::uint64_t& value : v)
            if (!read_varint(bytes, body, cursor, value)) return std::nullopt;
        if (i >= kNoParent) return std::nullopt;
        if (i == 0 ? v[0] != 0 : (v[0] < 1 || v[0] > i)) return std::nullopt;
        if (v[1] >= kinds.size() || v[2] > fields.size()) return std::nullopt;
        std::uint64_t end = 0;
        std::uint64_t end_line = 0;
        if (add_overflows(start, v[3], start) || add_overflows(start, v[4], end) || end > text_length ||
            end > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
        if (add_overflows(line, v[5], line) || add_overflows(line, v[6], end_line)) return std::nullopt;
        // The arena keeps the runtime's 32-bit rows: a line it cannot hold
        // never came from a parse.
        if (line == 0 || end_line > std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1) return std::nullopt;
        SyntaxNode node;
        node.parent = i == 0 ? kNoParent : static_cast<std::uint32_t>(i - v[0]);
        node.symbol = kinds[v[1]];
        node.field_id = v[2] == 0 ? 0 : fields[v[2] - 1];
        node.start_byte = static_cast<std::uint32_t>(start);
        node.end_byte = static_cast<std::uint32_t>(end);
        node.start_row = static_cast<std::uint32_t>(line - 1);
        node.end_row = static_cast<std::uint32_t>(end_line - 1);
        arena.nodes.push_back(node);
    }
    if (cursor != body || arena.nodes.empty()) return std::nullopt;
    link_arena(arena);
    return arena;
}

}  // namespace ast_cache

}  // namespace tolvo
