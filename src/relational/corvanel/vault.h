// An opened fact vault: its blob store, the head pinax naming the newest
// state, and the SQLite index `index.db` beside the store, brought up to the
// head while opening. The index is the only file this side writes. Another
// process may move the head, and bring the index shared with it along, at
// any time: an opening answers from the one head it brought the index to.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "relational/corvanel/records.h"
#include "relational/corvanel/refs.h"
#include "relational/sqlite/connection.h"

namespace tolvo::corvanel {

using StateChain = std::vector<std::pair<BlobHash, StateRecord>>;

class Vault {
public:
    static std::expected<Vault, VaultError> open(const std::string& path);

    std::expected<std::string, VaultError> read_head() const;
    std::expected<BlobHash, VaultError> head_hash() const;
    std::expected<std::string, VaultError> load_fact(const BlobHash& hash) const;
    std::expected<StateRecord, VaultError> load_state(const BlobHash& hash) const;
    std::expected<std::string, VaultError> read_blob(const BlobHash& hash) const;
    // From the state back to the vault's first state, newest first.
    std::expected<StateChain, VaultError> state_chain(const BlobHash& start) const;
    std::expected<BlobHash, VaultError> resolve_state_ref(std::string_view text) const;
    std::expected<EntryId, VaultError> resolve_entry(std::string_view text) const;
    std::expected<std::optional<FactRecord>, VaultError> latest_fact(std::string_view entry,
                                                                     std::string_view kind) const;
    // The lookups in the index answer for the opened head, and fail with
    // Index where another opening has brought the index to another state.
    // The id texts of the head's entries, in the byte order of the ids.
    std::expected<std::vector<std::string>, VaultError> list_entries() const;
    // (path, entry id text) in the byte order of the path.
    std::expected<std::vector<std::pair<std::string, std::string>>, VaultError> list_paths(
        std::optional<std::string_view> prefix) const;

    std::int64_t head_created_at_ns() const { return head_created_at_ns_; }
    // The head the index was brought to while opening.
    const BlobHash& opened_head() const { return head_; }

private:
    struct Statements;

    Vault(domivel::CellaStore store, SqliteConnection index, std::string root);

    std::expected<std::string, VaultError> load(const BlobHash& hash, std::string_view word) const;
    std::expected<sqlite3_stmt*, VaultError> statement(std::string_view sql) const;
    VaultError index_error() const;
    std::expected<void, VaultError> exec(const char* sql) const;
    std::expected<void, VaultError> reset_schema(bool drop) const;
    std::expected<bool, VaultError> schema_current() const;
    std::expected<bool, VaultError> index_at(const BlobHash& head) const;
    std::expected<BlobHash, VaultError> update_index(const BlobHash& head) const;
    template <class Read>
    auto at_opened_head(Read read) const -> decltype(read());
    std::expected<EntryId, VaultError> find_entry(std::string_view text) const;
    std::expected<void, VaultError> sync_index(const BlobHash& head) const;
    std::expected<void, VaultError> rebuild_index(const BlobHash& head) const;
    std::expected<void, VaultError> index_state(const BlobHash& hash, const StateRecord& state) const;
    std::expected<void, VaultError> apply_fact(const FactRecord& fact, std::int64_t at) const;
    std::expected<std::optional<std::pair<std::string, std::int64_t>>, VaultError> read_vault_state() const;

    domivel::CellaStore store_;
    SqliteConnection index_;
    std::string root_;
    std::int64_t head_created_at_ns_ = 0;
    BlobHash head_{};
    std::shared_ptr<Statements> statements_;
};

}  // namespace tolvo::corvanel
