// The vault's SQLite index: its schema, its catch-up from the state chain,
// and the lookups the adapter asks of it.
#include <sqlite3.h>

#include <climits>
#include <set>

#include "formats/json/reply.h"
#include "relational/corvanel/vault.h"
#include "unicode/normalize.h"

namespace tolvo::corvanel {

struct Vault::Statements {
    std::vector<std::pair<std::string, SqliteStatement>> cached;
};

namespace {

constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS entries (id TEXT PRIMARY KEY, fs_ctime_ns INTEGER, fs_mtime_ns INTEGER, "
    "fs_birthtime_ns INTEGER, fs_mode INTEGER, source_path TEXT, ingested_at_ns INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS entry_current_blob (entry_id TEXT PRIMARY KEY REFERENCES entries(id), "
    "blob_hash TEXT, size INTEGER, mime_type TEXT, set_at_ns INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS paths (path TEXT PRIMARY KEY, entry_id TEXT NOT NULL, "
    "added_at_ns INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS vault_state (id INTEGER PRIMARY KEY CHECK (id = 1), head_hash TEXT NOT NULL, "
    "head_updated_at_ns INTEGER NOT NULL, fact_count INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS facts (seq INTEGER PRIMARY KEY AUTOINCREMENT, entry_id TEXT NOT NULL, "
    "kind TEXT NOT NULL, body TEXT NOT NULL, state_ns INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_entry_current_blob_hash ON entry_current_blob(blob_hash);"
    "CREATE INDEX IF NOT EXISTS idx_paths_entry_id ON paths(entry_id);"
    "CREATE INDEX IF NOT EXISTS idx_facts_kind ON facts(kind, seq);"
    "CREATE INDEX IF NOT EXISTS idx_facts_entry_kind ON facts(entry_id, kind, seq);"
    "PRAGMA user_version = 2;";

constexpr const char* kDrop =
    "DROP TABLE IF EXISTS entry_current_blob;DROP TABLE IF EXISTS paths;DROP TABLE IF EXISTS vault_state;"
    "DROP TABLE IF EXISTS facts;DROP TABLE IF EXISTS entries;";

void bind_text(sqlite3_stmt* stmt, int at, std::string_view text) {
    sqlite3_bind_text64(stmt, at, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void bind_optional(sqlite3_stmt* stmt, int at, const std::optional<std::int64_t>& n) {
    if (n) sqlite3_bind_int64(stmt, at, *n);
    else sqlite3_bind_null(stmt, at);
}

const json::JsonValue* string_member(const json::JsonValue& body, std::string_view name) {
    const json::JsonValue* v = json::member(body, name);
    return v && v->kind == json::JsonValue::Kind::String ? v : nullptr;
}

std::optional<std::int64_t> int_member(const json::JsonValue& body, std::string_view name) {
    const json::JsonValue* v = json::member(body, name);
    return v ? json_int64(*v) : std::nullopt;
}

}  // namespace

Vault::Vault(domivel::CellaStore store, SqliteConnection index, std::string root)
    : store_(std::move(store)), index_(std::move(index)), root_(std::move(root)),
      statements_(std::make_shared<Statements>()) {}

VaultError Vault::index_error() const { return vault_error(VaultError::Kind::Index, sqlite_error_text(index_)); }

std::expected<sqlite3_stmt*, VaultError> Vault::statement(std::string_view sql) const {
    for (auto& [text, stmt] : statements_->cached) {
        if (text != sql) continue;
        sqlite3_reset(stmt.get());
        sqlite3_clear_bindings(stmt.get());
        return stmt.get();
    }
    std::expected<SqliteStatement, std::string> prepared = SqliteStatement::prepare(index_, sql);
    if (!prepared) return std::unexpected(vault_error(VaultError::Kind::Index, std::move(prepared.error())));
    statements_->cached.emplace_back(std::string(sql), std::move(*prepared));
    return statements_->cached.back().second.get();
}

std::expected<void, VaultError> Vault::exec(const char* sql) const {
    if (sqlite3_exec(index_->db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return std::unexpected(index_error());
    return {};
}

std::expected<void, VaultError> Vault::reset_schema(bool drop) const {
    if (drop)
        if (std::expected<void, VaultError> done = exec(kDrop); !done) return done;
    return exec(kCreate);
}

std::expected<bool, VaultError> Vault::schema_current() const {
    std::expected<sqlite3_stmt*, VaultError> version = statement("PRAGMA user_version");
    if (!version) return std::unexpected(std::move(version.error()));
    const int rc = sqlite3_step(*version);
    if (rc != SQLITE_ROW) return std::unexpected(index_error());
    const bool current = sqlite3_column_int64(*version, 0) == 2;
    sqlite3_reset(*version);
    return current;
}

// Whether the index already stands at the head, read in one read transaction: so most openings
// never wait for the write lock that another process may hold.
std::expected<bool, VaultError> Vault::index_at(const BlobHash& head) const {
    if (std::expected<void, VaultError> begun = exec("BEGIN"); !begun) return std::unexpected(std::move(begun.error()));
    const auto read = [&]() -> std::expected<bool, VaultError> {
        std::expected<bool, VaultError> current = schema_current();
        if (!current || !*current) return current;
        // A schema of the right version without its tables is an index to build, not a failure.
        sqlite3_stmt* probe = nullptr;
        const bool has_state = sqlite3_prepare_v2(index_->db, "SELECT 1 FROM vault_state", -1, &probe, nullptr) == SQLITE_OK;
        sqlite3_finalize(probe);
        if (!has_state) return false;
        std::expected<std::optional<std::pair<std::string, std::int64_t>>, VaultError> row = read_vault_state();
        if (!row) return std::unexpected(std::move(row.error()));
        return *row && (*row)->first == domivel::hash_to_hex(head);
    }();
    sqlite3_exec(index_->db, "COMMIT", nullptr, nullptr, nullptr);
    return read;
}

// The index is brought to the head in one write transaction: another process that holds the
// index open sees it as it was until the commit, never half dropped or half built, and two
// processes that open the vault at once build it one after the other (the second finds it
// current). A process killed midway leaves the index as it was before. The head is read again
// under the write lock: another opening may have brought the index to a newer head since it was
// first read, and going back to the older one would rebuild the index from the first state.
// The head the index stands at is the answer.
std::expected<BlobHash, VaultError> Vault::update_index(const BlobHash& head) const {
    std::expected<bool, VaultError> current = index_at(head);
    if (!current) return std::unexpected(std::move(current.error()));
    if (*current) return head;
    if (std::expected<void, VaultError> begun = exec("BEGIN IMMEDIATE"); !begun)
        return std::unexpected(std::move(begun.error()));
    const auto updated = [&]() -> std::expected<BlobHash, VaultError> {
        std::expected<BlobHash, VaultError> newest = head_hash();
        if (!newest) return std::unexpected(std::move(newest.error()));
        std::expected<bool, VaultError> schema = schema_current();
        if (!schema) return std::unexpected(std::move(schema.error()));
        if (std::expected<void, VaultError> reset = reset_schema(!*schema); !reset)
            return std::unexpected(std::move(reset.error()));
        if (std::expected<void, VaultError> synced = sync_index(*newest); !synced)
            return std::unexpected(std::move(synced.error()));
        if (std::expected<void, VaultError> done = exec("COMMIT"); !done) return std::unexpected(std::move(done.error()));
        return *newest;
    }();
    if (!updated) sqlite3_exec(index_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    return updated;
}

// `read` in one read transaction, while the index stands at the opened head: within it no other
// opening can move the index on.
template <class Read>
auto Vault::at_opened_head(Read read) const -> decltype(read()) {
    if (std::expected<void, VaultError> begun = exec("BEGIN"); !begun) return std::unexpected(std::move(begun.error()));
    const auto answer = [&]() -> decltype(read()) {
        std::expected<std::optional<std::pair<std::string, std::int64_t>>, VaultError> row = read_vault_state();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row || (*row)->first != domivel::hash_to_hex(head_))
            return std::unexpected(vault_error(VaultError::Kind::Index, "the index stands at another state than the "
                                                                        "head it was opened at"));
        return read();
    }();
    sqlite3_exec(index_->db, "COMMIT", nullptr, nullptr, nullptr);
    return answer;
}

std::expected<std::optional<std::pair<std::string, std::int64_t>>, VaultError> Vault::read_vault_state() const {
    std::expected<sqlite3_stmt*, VaultError> stmt = statement("SELECT head_hash, fact_count FROM vault_state WHERE id = 1");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    const int rc = sqlite3_step(*stmt);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) return std::unexpected(index_error());
    std::pair<std::string, std::int64_t> row{sqlite_column_text(*stmt, 0), sqlite3_column_int64(*stmt, 1)};
    sqlite3_reset(*stmt);
    return row;
}

std::expected<void, VaultError> Vault::sync_index(const BlobHash& head) const {
    std::expected<std::optional<std::pair<std::string, std::int64_t>>, VaultError> row = read_vault_state();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return rebuild_index(head);
    const std::string& indexed = (*row)->first;
    StateChain pending;
    std::set<BlobHash> seen;
    std::optional<BlobHash> at = head;
    while (at && domivel::hash_to_hex(*at) != indexed) {
        if (!seen.insert(*at).second)
            return std::unexpected(
                vault_error(VaultError::Kind::Integrity, "state chain cycle at " + domivel::hash_to_hex(*at)));
        std::expected<StateRecord, VaultError> state = load_state(*at);
        if (!state) return std::unexpected(std::move(state.error()));
        const std::optional<BlobHash> previous = state->previous;
        pending.emplace_back(*at, std::move(*state));
        at = previous;
    }
    if (!at) return rebuild_index(head);
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        if (std::expected<void, VaultError> done = index_state(it->first, it->second); !done) return done;
    return {};
}

std::expected<void, VaultError> Vault::rebuild_index(const BlobHash& head) const {
    if (std::expected<void, VaultError> done = reset_schema(true); !done) return done;
    std::expected<StateChain, VaultError> chain = state_chain(head);
    if (!chain) return std::unexpected(std::move(chain.error()));
    for (auto it = chain->rbegin(); it != chain->rend(); ++it)
        if (std::expected<void, VaultError> done = index_state(it->first, it->second); !done) return done;
    return {};
}

// Runs inside update_index's transaction: a failure midway leaves the index at the state it
// was opened at, and the next opening applies this state again from scratch.
std::expected<void, VaultError> Vault::index_state(const BlobHash& hash, const StateRecord& state) const {
    for (const BlobHash& fact_hash : state.added_facts) {
        std::expected<std::string, VaultError> bytes = load_fact(fact_hash);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        std::expected<FactRecord, VaultError> fact = parse_fact(*bytes);
        if (!fact) continue;
        if (std::expected<void, VaultError> done = apply_fact(*fact, state.created_at_ns); !done) return done;
    }
    std::expected<std::optional<std::pair<std::string, std::int64_t>>, VaultError> row = read_vault_state();
    if (!row) return std::unexpected(std::move(row.error()));
    const std::int64_t before = *row ? (*row)->second : 0;
    std::expected<sqlite3_stmt*, VaultError> stmt = statement(
        "INSERT OR REPLACE INTO vault_state (id, head_hash, head_updated_at_ns, fact_count) "
        "VALUES (1, ?1, ?2, ?3)");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    bind_text(*stmt, 1, domivel::hash_to_hex(hash));
    sqlite3_bind_int64(*stmt, 2, state.created_at_ns);
    sqlite3_bind_int64(*stmt, 3, before + static_cast<std::int64_t>(state.added_facts.size()));
    if (sqlite3_step(*stmt) != SQLITE_DONE) return std::unexpected(index_error());
    return {};
}

std::expected<void, VaultError> Vault::apply_fact(const FactRecord& fact, std::int64_t at) const {
    const std::string id = entry_id_text(fact.entry);
    const auto run = [&](std::string_view sql, auto&& bind) -> std::expected<void, VaultError> {
        std::expected<sqlite3_stmt*, VaultError> stmt = statement(sql);
        if (!stmt) return std::unexpected(std::move(stmt.error()));
        bind(*stmt);
        if (sqlite3_step(*stmt) != SQLITE_DONE) return std::unexpected(index_error());
        return {};
    };
    std::expected<void, VaultError> done =
        run("INSERT OR IGNORE INTO entries (id, ingested_at_ns) VALUES (?1, ?2)", [&](sqlite3_stmt* s) {
            bind_text(s, 1, id);
            sqlite3_bind_int64(s, 2, at);
        });
    if (!done) return done;
    done = run("INSERT INTO facts (entry_id, kind, body, state_ns) VALUES (?1, ?2, ?3, ?4)", [&](sqlite3_stmt* s) {
        bind_text(s, 1, id);
        bind_text(s, 2, fact.kind);
        bind_text(s, 3, json::compact_json(fact.body));
        sqlite3_bind_int64(s, 4, at);
    });
    if (!done) return done;
    const json::JsonValue& body = fact.body;
    if (fact.kind == "core/mime") {
        const json::JsonValue* mime = string_member(body, "mime_type");
        if (!mime) return {};
        return run("INSERT INTO entry_current_blob (entry_id, mime_type, set_at_ns) VALUES (?1, ?2, ?3) "
                   "ON CONFLICT(entry_id) DO UPDATE SET mime_type = excluded.mime_type",
                   [&](sqlite3_stmt* s) {
                       bind_text(s, 1, id);
                       bind_text(s, 2, mime->text);
                       sqlite3_bind_int64(s, 3, at);
                   });
    }
    if (fact.kind == "core/blob-ref") {
        const json::JsonValue* blob = string_member(body, "blob");
        const std::optional<std::int64_t> size = int_member(body, "size");
        if (!blob || !size) return {};
        return run("INSERT INTO entry_current_blob (entry_id, blob_hash, size, set_at_ns) VALUES (?1, ?2, ?3, ?4) "
                   "ON CONFLICT(entry_id) DO UPDATE SET blob_hash = excluded.blob_hash, size = excluded.size, "
                   "set_at_ns = excluded.set_at_ns",
                   [&](sqlite3_stmt* s) {
                       bind_text(s, 1, id);
                       bind_text(s, 2, blob->text);
                       sqlite3_bind_int64(s, 3, *size);
                       sqlite3_bind_int64(s, 4, at);
                   });
    }
    if (fact.kind == "core/fs-metadata") {
        const json::JsonValue* source = string_member(body, "source_path");
        return run("UPDATE entries SET fs_ctime_ns = COALESCE(?2, fs_ctime_ns), "
                   "fs_mtime_ns = COALESCE(?3, fs_mtime_ns), fs_birthtime_ns = COALESCE(?4, fs_birthtime_ns), "
                   "fs_mode = COALESCE(?5, fs_mode), source_path = COALESCE(?6, source_path) WHERE id = ?1",
                   [&](sqlite3_stmt* s) {
                       bind_text(s, 1, id);
                       bind_optional(s, 2, int_member(body, "ctime_ns"));
                       bind_optional(s, 3, int_member(body, "mtime_ns"));
                       bind_optional(s, 4, int_member(body, "birthtime_ns"));
                       bind_optional(s, 5, int_member(body, "mode"));
                       if (source) bind_text(s, 6, source->text);
                       else sqlite3_bind_null(s, 6);
                   });
    }
    if (fact.kind == "core/path") {
        const json::JsonValue* path = string_member(body, "path");
        const json::JsonValue* linked = json::member(body, "linked");
        if (!path || !linked || linked->kind != json::JsonValue::Kind::Bool) return {};
        // Stored in the form it is looked up in.
        const std::string stored = nfc_text(path->text);
        if (linked->boolean)
            return run("INSERT OR REPLACE INTO paths (path, entry_id, added_at_ns) VALUES (?1, ?2, ?3)",
                       [&](sqlite3_stmt* s) {
                           bind_text(s, 1, stored);
                           bind_text(s, 2, id);
                           sqlite3_bind_int64(s, 3, at);
                       });
        return run("DELETE FROM paths WHERE path = ?1 AND entry_id = ?2", [&](sqlite3_stmt* s) {
            bind_text(s, 1, stored);
            bind_text(s, 2, id);
        });
    }
    return {};
}

std::expected<EntryId, VaultError> Vault::resolve_entry(std::string_view text) const {
    return at_opened_head([&] { return find_entry(text); });
}

std::expected<EntryId, VaultError> Vault::find_entry(std::string_view text) const {
    if (std::expected<EntryId, VaultError> id = parse_entry_id(text)) {
        std::expected<sqlite3_stmt*, VaultError> stmt = statement("SELECT 1 FROM entries WHERE id = ?1");
        if (!stmt) return std::unexpected(std::move(stmt.error()));
        const std::string id_text = entry_id_text(*id);
        bind_text(*stmt, 1, id_text);
        const int rc = sqlite3_step(*stmt);
        sqlite3_reset(*stmt);
        if (rc == SQLITE_ROW) return *id;
        if (rc != SQLITE_DONE) return std::unexpected(index_error());
        return std::unexpected(vault_error(VaultError::Kind::NotFound, "entry " + id_text));
    }
    std::expected<std::string, VaultError> path = normalize_path(text);
    if (!path) return std::unexpected(std::move(path.error()));
    std::expected<sqlite3_stmt*, VaultError> stmt = statement("SELECT entry_id FROM paths WHERE path = ?1");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    bind_text(*stmt, 1, *path);
    const int rc = sqlite3_step(*stmt);
    if (rc == SQLITE_DONE) return std::unexpected(vault_error(VaultError::Kind::NotFound, "path " + *path));
    if (rc != SQLITE_ROW) return std::unexpected(index_error());
    const std::string id = sqlite_column_text(*stmt, 0);
    sqlite3_reset(*stmt);
    return parse_entry_id(id);
}

std::expected<std::optional<FactRecord>, VaultError> Vault::latest_fact(std::string_view entry,
                                                                        std::string_view kind) const {
    std::expected<std::string, VaultError> checked = parse_fact_kind(kind);
    if (!checked) return std::unexpected(std::move(checked.error()));
    return at_opened_head([&]() -> std::expected<std::optional<FactRecord>, VaultError> {
        std::expected<EntryId, VaultError> id = find_entry(entry);
        if (!id) return std::unexpected(std::move(id.error()));
        std::expected<sqlite3_stmt*, VaultError> stmt = statement(
            "SELECT entry_id, kind, body FROM facts WHERE entry_id = ?1 AND kind = ?2 ORDER BY seq DESC LIMIT 1");
        if (!stmt) return std::unexpected(std::move(stmt.error()));
        bind_text(*stmt, 1, entry_id_text(*id));
        bind_text(*stmt, 2, *checked);
        const int rc = sqlite3_step(*stmt);
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) return std::unexpected(index_error());
        const std::string row_entry = sqlite_column_text(*stmt, 0);
        std::string row_kind = sqlite_column_text(*stmt, 1);
        const std::string row_body = sqlite_column_text(*stmt, 2);
        sqlite3_reset(*stmt);
        std::expected<EntryId, VaultError> parsed = parse_entry_id(row_entry);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        std::expected<json::JsonValue, std::string> body = json::read_reply(row_body);
        if (!body) return std::unexpected(vault_error(VaultError::Kind::Index, "fact body from JSON: " + body.error()));
        if (body->kind != json::JsonValue::Kind::Object)
            return std::unexpected(vault_error(VaultError::Kind::Index, "fact body is not an object"));
        return FactRecord{std::move(row_kind), *parsed, std::move(*body)};
    });
}

std::expected<std::vector<std::pair<std::string, std::string>>, VaultError> Vault::list_paths(
    std::optional<std::string_view> prefix) const {
    std::string normal;
    if (prefix && !prefix->empty()) {
        std::expected<std::string, VaultError> path = normalize_path(*prefix);
        if (!path) return std::unexpected(std::move(path.error()));
        normal = std::move(*path);
    }
    std::int64_t chars = 0;
    for (char c : normal) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return at_opened_head([&]() -> std::expected<std::vector<std::pair<std::string, std::string>>, VaultError> {
        std::expected<sqlite3_stmt*, VaultError> stmt =
            statement("SELECT path, entry_id FROM paths WHERE substr(path, 1, ?1) = ?2 ORDER BY path");
        if (!stmt) return std::unexpected(std::move(stmt.error()));
        sqlite3_bind_int64(*stmt, 1, chars);
        bind_text(*stmt, 2, normal);
        std::vector<std::pair<std::string, std::string>> out;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(*stmt)) == SQLITE_ROW)
            out.emplace_back(sqlite_column_text(*stmt, 0), sqlite_column_text(*stmt, 1));
        if (rc != SQLITE_DONE) return std::unexpected(index_error());
        return out;
    });
}

std::expected<std::vector<std::string>, VaultError> Vault::list_entries() const {
    return at_opened_head([&]() -> std::expected<std::vector<std::string>, VaultError> {
        std::expected<sqlite3_stmt*, VaultError> stmt = statement("SELECT id FROM entries ORDER BY id");
        if (!stmt) return std::unexpected(std::move(stmt.error()));
        std::vector<std::string> out;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(*stmt)) == SQLITE_ROW) out.push_back(sqlite_column_text(*stmt, 0));
        if (rc != SQLITE_DONE) return std::unexpected(index_error());
        return out;
    });
}

}  // namespace tolvo::corvanel
