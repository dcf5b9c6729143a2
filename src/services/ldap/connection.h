// One bound connection to a directory, through libldap: searches with every user and
// operational attribute, each driven to its end on the calling thread, one at a time or several
// in flight at once. Every exchange waits at
// most the idle limit of TOLVO_HTTP_TIMEOUT for each message and five times that in all, asks the
// interrupt watch at least every 100 ms, and holds at most 268435456 bytes of entries; no message
// of the server may be larger. A connection that failed is closed, and the next search connects
// and binds again, so a server that restarts is answered again.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/ldap/target.h"

struct ldap;

namespace tolvo::ldap {

// One entry as read: its DN as the server wrote it, its first RDN, and its attributes, names
// lower-cased, in the order the client hands them over.
struct LdapEntry {
    std::string dn;
    std::string name;
    std::vector<std::pair<std::string, std::vector<std::string>>> attributes;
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

class Connection {
public:
    // Connects and binds: simply with the target's user and password, else anonymously (its
    // outcome ignored). A password goes only over ldaps:// or to a loopback host.
    static std::expected<Connection, LdapError> open(const LdapTarget& target);

    using Outcome = std::expected<std::vector<LdapEntry>, SearchFailure>;

    Outcome search(const std::string& base, Scope scope, const std::string& filter) const;
    // One search under each base, sent without waiting for the answers of the others (a few
    // dozen at a time), each asking and answered as `search` would be, in the order of the
    // bases. A failure of the connection goes to the first search it leaves unanswered, and
    // those after it have no outcome.
    std::vector<std::optional<Outcome>> search_each(const std::vector<std::string>& bases, Scope scope,
                                                    const std::string& filter) const;

    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&&) noexcept = default;

    // The value as a filter assertion value: "(", ")", "*", "\" and NUL as "\XX".
    std::string escape_filter_value(std::string_view value) const;

private:
    struct Unbind {
        void operator()(::ldap* handle) const;
    };
    explicit Connection(LdapTarget target) : target_(std::move(target)) {}
    // A new handle, bound; the failure as open words it.
    std::expected<void, LdapError> connect() const;

    LdapTarget target_;
    // Made again by the next search once a failure closed it.
    mutable std::unique_ptr<::ldap, Unbind> handle_;
};

// The first RDN of a DN: up to its first "," that no backslash escapes, the whole DN without one.
std::string first_rdn(std::string_view dn);

}  // namespace tolvo::ldap
