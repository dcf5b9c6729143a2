#include "relational/corvanel/vault.h"

#include <filesystem>
#include <set>

#include <sqlite3.h>

namespace tolvo::corvanel {

namespace {

VaultError err(VaultError::Kind kind, std::string text) { return vault_error(kind, std::move(text)); }

VaultError cycle_at(const BlobHash& hash) {
    return err(VaultError::Kind::Integrity, "state chain cycle at " + domivel::hash_to_hex(hash));
}

bool is_lower_hex64(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

std::expected<Vault, VaultError> Vault::open(const std::string& path) {
    const std::string cella = path + "/cella";
    std::error_code ec;
    if (!std::filesystem::is_directory(cella, ec))
        return std::unexpected(err(VaultError::Kind::NotFound, "no vault at " + path + " (missing cella/)"));
    // The head and its state are read before anything is created, so a
    // directory that holds no vault is left as it was.
    Vault vault(domivel::CellaStore{cella, true}, nullptr, path);
    std::expected<BlobHash, VaultError> head = vault.head_hash();
    if (!head) return std::unexpected(std::move(head.error()));
    std::expected<StateRecord, VaultError> state = vault.load_state(*head);
    if (!state) return std::unexpected(std::move(state.error()));
    vault.head_created_at_ns_ = state->created_at_ns;
    if (std::expected<std::string, std::string> laid = domivel::cella_layout(cella); !laid)
        return std::unexpected(err(VaultError::Kind::Io, std::move(laid.error())));
    std::expected<SqliteConnection, std::string> index = open_sqlite_writable(path + "/index.db");
    if (!index) return std::unexpected(err(VaultError::Kind::Index, std::move(index.error())));
    vault.index_ = std::move(*index);
    std::expected<BlobHash, VaultError> indexed = vault.update_index(*head);
    if (!indexed) return std::unexpected(std::move(indexed.error()));
    if (*indexed != *head) {
        state = vault.load_state(*indexed);
        if (!state) return std::unexpected(std::move(state.error()));
        vault.head_created_at_ns_ = state->created_at_ns;
    }
    vault.head_ = *indexed;
    return vault;
}

std::expected<std::string, VaultError> Vault::read_head() const {
    std::expected<std::string, domivel::CellaError> bytes = store_.read_pinax(domivel::PinaxName{"head"});
    if (!bytes) {
        if (bytes.error().kind == domivel::CellaError::Kind::NotFound)
            return std::unexpected(err(VaultError::Kind::NotFound, "head pinax (not a vault?)"));
        return std::unexpected(err(VaultError::Kind::Substrate, std::move(bytes.error().text)));
    }
    if (!is_lower_hex64(*bytes))
        return std::unexpected(err(VaultError::Kind::Integrity, "head pinax bytes are not 64 lowercase hex digits"));
    return std::move(*bytes);
}

std::expected<BlobHash, VaultError> Vault::head_hash() const {
    std::expected<std::string, VaultError> text = read_head();
    if (!text) return std::unexpected(std::move(text.error()));
    return *domivel::hash_from_hex(*text);
}

std::expected<std::string, VaultError> Vault::load(const BlobHash& hash, std::string_view word) const {
    std::expected<std::string, domivel::CellaError> bytes = store_.get_blob(hash);
    if (bytes) return std::move(*bytes);
    const std::string what = std::string(word) + " " + domivel::hash_to_hex(hash);
    switch (bytes.error().kind) {
        case domivel::CellaError::Kind::NotFound: return std::unexpected(err(VaultError::Kind::NotFound, what));
        case domivel::CellaError::Kind::Integrity: return std::unexpected(err(VaultError::Kind::Integrity, what));
        default: return std::unexpected(err(VaultError::Kind::Substrate, std::move(bytes.error().text)));
    }
}

std::expected<std::string, VaultError> Vault::load_fact(const BlobHash& hash) const { return load(hash, "fact"); }

std::expected<std::string, VaultError> Vault::read_blob(const BlobHash& hash) const { return load(hash, "blob"); }

std::expected<StateRecord, VaultError> Vault::load_state(const BlobHash& hash) const {
    std::expected<std::string, VaultError> bytes = load(hash, "state");
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return parse_state(*bytes);
}

std::expected<StateChain, VaultError> Vault::state_chain(const BlobHash& start) const {
    std::set<BlobHash> seen;
    StateChain chain;
    std::optional<BlobHash> at = start;
    while (at) {
        if (!seen.insert(*at).second) return std::unexpected(cycle_at(*at));
        std::expected<StateRecord, VaultError> state = load_state(*at);
        if (!state) return std::unexpected(std::move(state.error()));
        const std::optional<BlobHash> previous = state->previous;
        chain.emplace_back(*at, std::move(*state));
        at = previous;
    }
    return chain;
}

std::expected<BlobHash, VaultError> Vault::resolve_state_ref(std::string_view text) const {
    std::expected<StateRef, VaultError> ref = parse_state_ref(text);
    if (!ref) return std::unexpected(std::move(ref.error()));
    std::expected<BlobHash, VaultError> head = head_hash();
    if (!head) return std::unexpected(std::move(head.error()));
    if (std::holds_alternative<RefCurrent>(*ref)) return *head;
    if (const auto* full = std::get_if<RefHash>(&*ref)) {
        if (!load_state(full->hash))
            return std::unexpected(err(VaultError::Kind::NotFound, "state " + domivel::hash_to_hex(full->hash)));
        return full->hash;
    }
    if (const auto* back = std::get_if<RefBack>(&*ref)) {
        // A cycle would otherwise be walked round for as many steps as asked.
        std::set<BlobHash> seen;
        BlobHash at = *head;
        for (std::uint64_t i = 0; i < back->steps; ++i) {
            if (!seen.insert(at).second) return std::unexpected(cycle_at(at));
            std::expected<StateRecord, VaultError> state = load_state(at);
            if (!state) return std::unexpected(std::move(state.error()));
            if (!state->previous)
                return std::unexpected(err(VaultError::Kind::NotFound,
                                           "chain has no " + std::to_string(back->steps) + " predecessors"));
            at = *state->previous;
        }
        return at;
    }
    std::expected<StateChain, VaultError> chain = state_chain(*head);
    if (!chain) return std::unexpected(std::move(chain.error()));
    if (const auto* at = std::get_if<RefAt>(&*ref)) {
        for (const auto& [hash, state] : *chain)
            if (state.created_at_ns <= at->ns) return hash;
        return std::unexpected(err(VaultError::Kind::NotFound, "no state at or before " + std::string(text)));
    }
    const std::string& prefix = std::get<RefPrefix>(*ref).digits;
    VaultError ambiguous{VaultError::Kind::Ambiguous, prefix, {}};
    std::optional<BlobHash> found;
    for (const auto& entry : *chain) {
        const std::string hex = domivel::hash_to_hex(entry.first);
        if (!hex.starts_with(prefix)) continue;
        ambiguous.matches.push_back(hex);
        found = entry.first;
    }
    if (ambiguous.matches.empty())
        return std::unexpected(err(VaultError::Kind::NotFound, "no state matches prefix " + prefix));
    if (ambiguous.matches.size() > 1) return std::unexpected(std::move(ambiguous));
    return *found;
}

}  // namespace tolvo::corvanel
