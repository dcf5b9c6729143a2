#include "relational/corvanel/records.h"

#include "formats/json/reply.h"

namespace tolvo::corvanel {

namespace {

using json::JsonValue;
using RecordsKind = JsonValue::Kind;

VaultError malformed(std::string text) { return vault_error(VaultError::Kind::Malformed, std::move(text)); }

bool is_string(const JsonValue* v, std::string_view text) {
    return v && v->kind == RecordsKind::String && v->text == text;
}

bool is_version_one(const JsonValue* v) { return v && v->kind == RecordsKind::UInt && v->uint == 1; }

// The first number in the value that is not an integer, depth first; the
// walk keeps its own stack, as bodies nest as deep as the reader allows.
const JsonValue* first_fraction(const JsonValue& root) {
    std::vector<const JsonValue*> pending{&root};
    while (!pending.empty()) {
        const JsonValue* v = pending.back();
        pending.pop_back();
        if (v->kind == RecordsKind::Float) return v;
        if (v->kind == RecordsKind::Array)
            for (auto it = v->items.rbegin(); it != v->items.rend(); ++it) pending.push_back(&*it);
        if (v->kind == RecordsKind::Object)
            for (auto it = v->members.rbegin(); it != v->members.rend(); ++it) pending.push_back(&it->second);
    }
    return nullptr;
}

std::expected<JsonValue, VaultError> read_object(std::string_view bytes, std::string_view what) {
    std::expected<JsonValue, std::string> doc = json::read_reply(bytes);
    if (!doc) return std::unexpected(malformed(std::string(what) + " blob is not JSON: " + doc.error()));
    if (doc->kind != RecordsKind::Object) return std::unexpected(malformed(std::string(what) + " blob is not an object"));
    return std::move(*doc);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::optional<std::int64_t> json_int64(const JsonValue& value) {
    if (value.kind == RecordsKind::Int) return value.sint;
    if (value.kind == RecordsKind::UInt && value.uint <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(value.uint);
    return std::nullopt;
}

std::expected<std::string, VaultError> parse_fact_kind(std::string_view kind) {
    const std::size_t slash = kind.find('/');
    const auto part_ok = [](std::string_view part) {
        if (part.empty()) return false;
        for (char c : part)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
        return true;
    };
    if (slash == std::string_view::npos || !part_ok(kind.substr(0, slash)) || !part_ok(kind.substr(slash + 1)))
        return std::unexpected(malformed("invalid fact kind: " + std::string(kind)));
    return std::string(kind);
}

std::expected<EntryId, VaultError> parse_entry_id(std::string_view text) {
    const auto fail = [&] { return std::unexpected(malformed("not a UUID v7 entry id: " + std::string(text))); };
    if (text.size() != 36) return fail();
    EntryId id{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return fail();
            ++i;
            continue;
        }
        const int hi = hex_digit(text[i]);
        const int lo = hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0) return fail();
        id[byte++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    if ((id[6] >> 4) != 7) return fail();
    return id;
}

std::string entry_id_text(const EntryId& id) {
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[id[i] >> 4];
        out += kHex[id[i] & 15];
    }
    return out;
}

std::expected<FactRecord, VaultError> parse_fact(std::string_view bytes) {
    std::expected<JsonValue, VaultError> doc = read_object(bytes, "fact");
    if (!doc) return std::unexpected(std::move(doc.error()));
    if (!is_string(json::member(*doc, "type"), "fact")) return std::unexpected(malformed("fact blob: type != \"fact\""));
    if (!is_version_one(json::member(*doc, "version"))) return std::unexpected(malformed("fact blob: version != 1"));
    const JsonValue* kind = json::member(*doc, "kind");
    if (!kind || kind->kind != RecordsKind::String) return std::unexpected(malformed("fact blob: missing kind"));
    std::expected<std::string, VaultError> checked = parse_fact_kind(kind->text);
    if (!checked) return std::unexpected(std::move(checked.error()));
    const JsonValue* entry = json::member(*doc, "entry");
    std::optional<EntryId> id;
    if (entry && entry->kind == RecordsKind::String)
        if (std::expected<EntryId, VaultError> parsed = parse_entry_id(entry->text)) id = *parsed;
    if (!id) return std::unexpected(malformed("fact blob: bad entry id"));
    JsonValue* body = json::member(*doc, "body");
    if (!body || body->kind != RecordsKind::Object) return std::unexpected(malformed("fact blob: body is not an object"));
    if (const JsonValue* fraction = first_fraction(*body))
        return std::unexpected(malformed("fact blob: non-integer number in body: " + json::compact_json(*fraction)));
    return FactRecord{std::move(*checked), *id, std::move(*body)};
}

std::expected<StateRecord, VaultError> parse_state(std::string_view bytes) {
    std::expected<JsonValue, VaultError> doc = read_object(bytes, "state");
    if (!doc) return std::unexpected(std::move(doc.error()));
    if (!is_string(json::member(*doc, "type"), "state"))
        return std::unexpected(malformed("state blob: type != \"state\""));
    if (!is_version_one(json::member(*doc, "version"))) return std::unexpected(malformed("state blob: version != 1"));
    StateRecord state;
    const JsonValue* previous = json::member(*doc, "previous");
    if (!previous || (previous->kind != RecordsKind::Null && previous->kind != RecordsKind::String))
        return std::unexpected(malformed("state blob: missing previous"));
    if (previous->kind == RecordsKind::String) {
        std::expected<BlobHash, domivel::HashHexError> hash = domivel::hash_from_hex(previous->text);
        if (!hash)
            return std::unexpected(malformed("state blob: bad previous: " + std::string(domivel::message(hash.error()))));
        state.previous = *hash;
    }
    const JsonValue* added = json::member(*doc, "added_facts");
    if (!added || added->kind != RecordsKind::Array) return std::unexpected(malformed("state blob: missing added_facts"));
    state.added_facts.reserve(added->items.size());
    for (const JsonValue& item : added->items) {
        if (item.kind != RecordsKind::String) return std::unexpected(malformed("state blob: non-string fact hash"));
        std::expected<BlobHash, domivel::HashHexError> hash = domivel::hash_from_hex(item.text);
        if (!hash)
            return std::unexpected(malformed("state blob: bad fact hash: " + std::string(domivel::message(hash.error()))));
        state.added_facts.push_back(*hash);
    }
    const JsonValue* created = json::member(*doc, "created_at_ns");
    std::optional<std::int64_t> ns = created ? json_int64(*created) : std::nullopt;
    if (!ns) return std::unexpected(malformed("state blob: missing created_at_ns"));
    state.created_at_ns = *ns;
    return state;
}

}  // namespace tolvo::corvanel
