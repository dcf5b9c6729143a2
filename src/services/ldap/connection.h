// One bound connection to a directory, through libldap: searches with every user and
// operational attribute or with the ones named, each driven to its end on the calling thread, one
// at a time or several in flight at once. Every exchange waits at most the idle limit of
// TOLVO_HTTP_TIMEOUT for each message and five times that for its whole reply, counted as the
// time its own answer took to come (`ReplyClock`): a search sent ahead of others is not charged
// their answers, whichever order the server sends them in. Waits ask the interrupt watch at
// least every 100 ms. A search takes at most 1073741824 bytes of entries and
// 5,000,000 entries in one search, counted as received; no message of the server may be larger
// than 268435456 bytes. Where the server's root DSE lists the paged results control, a listing or
// subtree search that the server ends at its size limit is asked again in pages of 1,000 entries,
// which a server may let go past that limit. A connection that failed is closed, and the next search connects
// and binds again, so a server that restarts is answered again; but once a wait has timed out in
// a query, every later search of that query fails at once with the same message, so that a server
// that stopped answering costs one limit and not one for each search left.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "services/ldap/target.h"

struct ldap;

namespace tolvo::ldap {

// Attribute names, lower-cased, each held once for every entry of a connection, by id.
class AttributeNames {
public:
    std::uint32_t intern(std::string_view lowered);
    std::optional<std::uint32_t> find(std::string_view lowered) const;
    const std::string& text(std::uint32_t id) const { return names_[id]; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> ids_;
};

// One entry as read, a view of its bytes in an `EntryBlocks`: its DN as the server wrote it, its
// first RDN, and its attributes, each a name (an id of the connection's `AttributeNames`) and its
// values, in the order the client handed them over.
class LdapEntry {
public:
    explicit LdapEntry(const char* at) : at_(at) {}
    std::string_view dn() const;
    std::string_view name() const;
    std::size_t attribute_count() const;
    // The attributes in order: `each(name id, values)` for every one.
    void each_attribute(const std::function<void(std::uint32_t, const std::vector<std::string_view>&)>& each) const;
    // The values of the attribute of that name id, or none without one.
    std::optional<std::vector<std::string_view>> values(std::uint32_t name) const;
    // Whether the attribute of that name id has one value alone, `text` in any ASCII case.
    bool has_single_value(std::uint32_t name, std::string_view text) const;

private:
    const char* at_;
};

// The bytes of entries, in blocks that never move: a view stays good as long as its block is kept.
class EntryBlocks {
public:
    char* room(std::size_t size);
    // Takes the blocks of `other`, whose views stay good.
    void keep(EntryBlocks&& other);

private:
    static constexpr std::size_t kBlock = 1 << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t left_ = 0;
    char* next_ = nullptr;
};

// The entries of one search, in the order of the result, and the blocks that hold them.
struct EntryBatch {
    std::vector<LdapEntry> entries;
    EntryBlocks blocks;
};

// A search that did not succeed: its result code (negative for the client's own failures) and
// the client's text for it.
struct SearchFailure {
    int code = 0;
    std::string text;
};

enum class Scope : int { Base = 0, OneLevel = 1, Subtree = 2 };

inline constexpr int kNoSuchObject = 32;
inline constexpr int kInsufficientAccess = 50;

// How many searches a connection keeps in flight. Two searches streaming at once on one
// connection make a server's threads wait for each other's writes (slapd spends three times the
// CPU and takes twice as long as sending them one after another), so large listings are sent
// ahead only to cover the wait before a search's first answer: one at a time to a near server,
// more to a far one. Small listings, whose entries come in a write or two, are sent up to
// kMostInFlight at once, so that the server has the next at hand and their answers are read
// together.
class SearchPacing {
public:
    using Span = std::chrono::steady_clock::duration;
    static constexpr std::size_t kMostInFlight = 32;
    // A search of more entries than this streams them.
    static constexpr std::size_t kStreamingEntries = 32;

    // From sending a search to its first message: the least seen is the wait that queueing
    // behind other searches did not lengthen.
    void first_answered(Span waited);
    // From a search's first message to its result, `own` of the `all` messages received then
    // being its own (its entries and its result): its share of that time, and its messages,
    // each averaged over the recent searches.
    void streamed(Span took, std::uint64_t own, std::uint64_t all);
    // 1 until a search has been answered; kMostInFlight while the searches are small (the last
    // one and the recent ones on average); else
    // 1 + twice the least wait over the time of a search's entries, rounded, at most
    // kMostInFlight. Twice: a far server's entries come later than its first answer does
    // (1.25 s for a walk over a 10 ms round trip, 1.86 s with the wait alone, 1.13 s with 32
    // in flight).
    std::size_t in_flight() const;

private:
    std::optional<Span> least_wait_;
    std::optional<double> stream_ns_;
    std::optional<double> messages_;
    std::uint64_t last_messages_ = 0;
};

class Connection {
public:
    // Connects and binds: simply with the target's user and password, else anonymously (its
    // outcome ignored). A password goes only over ldaps:// or to a loopback host.
    static std::expected<Connection, LdapError> open(const LdapTarget& target);

    using Outcome = std::expected<EntryBatch, SearchFailure>;

    // `attributes` names the attributes asked of each entry; none asks every user and
    // operational one.
    Outcome search(const std::string& base, Scope scope, const std::string& filter,
                   const std::vector<std::string>* attributes = nullptr) const;
    // One search under each base, sent without waiting for the answers of the others (as many
    // at a time as `SearchPacing` says), each asking and answered as `search` would be, in the order of the
    // bases. A failure of the connection goes to the first search it leaves unanswered, and
    // those after it have no outcome.
    std::vector<std::optional<Outcome>> search_each(const std::vector<std::string>& bases, Scope scope,
                                                    const std::string& filter,
                                                    const std::vector<std::string>* attributes = nullptr) const;

    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&&) noexcept = default;

    // The value as a filter assertion value: "(", ")", "*", "\" and NUL as "\XX".
    std::string escape_filter_value(std::string_view value) const;

    // The names of the attributes of every entry this connection read.
    const AttributeNames& names() const { return *names_; }

private:
    struct Unbind {
        void operator()(::ldap* handle) const;
    };
    // A connection that could not be made: the failure as open words it, and whether a wait
    // for the server timed out.
    struct ConnectFailure {
        LdapError error;
        bool timed_out = false;
    };
    // A wait that timed out in the query of that run serial, and its failure.
    struct Stall {
        std::uint64_t run = 0;
        SearchFailure failure;
    };
    explicit Connection(LdapTarget target) : target_(std::move(target)), names_(std::make_unique<AttributeNames>()) {}
    // A new handle, bound.
    std::expected<void, ConnectFailure> connect() const;
    // Whether the root DSE lists the paged results control; the failure when the wait failed.
    std::expected<bool, SearchFailure> offers_paging(::ldap* handle) const;
    // The failure of a search that a wait ended, as every later search of the query gets it.
    SearchFailure stalled(SearchFailure failure) const;

    LdapTarget target_;
    // Made again by the next search once a failure closed it.
    mutable std::unique_ptr<::ldap, Unbind> handle_;
    mutable std::unique_ptr<AttributeNames> names_;
    // Kept when a failure closes the handle: the next one reaches the same server.
    mutable SearchPacing pacing_;
    // Whether searches ended at the size limit are asked again in pages: read from the root DSE
    // when a search first ends there, and off for good once the server refuses a first page as beyond its limits (it may
    // allow no paging to the bound user, or only smaller pages).
    mutable std::optional<bool> paging_;
    mutable std::optional<Stall> stall_;
    // The run serial of the query last searching, and when its first search began.
    mutable std::uint64_t run_ = 0;
    mutable std::chrono::steady_clock::time_point run_began_;
};

// The first RDN of a DN: up to its first "," that no backslash escapes, the whole DN without one.
std::string first_rdn(std::string_view dn);

// A filter that holds of the entries whose first RDN is the DN's first one: each of its
// attribute values asserted, escaped; none when the RDN does not parse.
std::optional<std::string> rdn_filter(std::string_view dn);

}  // namespace tolvo::ldap
