#include "services/ldap/connection.h"

#include <ldap.h>

#include <algorithm>

#include <sys/time.h>

#include <cerrno>

#include "core/encoding/encoding.h"
#include "core/interrupt/interrupt.h"
#include "core/interrupt/wait.h"
#include "core/text/ascii_case.h"
#include "net/http/agent.h"
#include "net/http/endpoint.h"

namespace tolvo::ldap {

namespace {

// The client's text for a result: its name, the code, and the server's diagnostic when it gave one.
std::string result_text(LDAP* handle, int code) {
    std::string text = std::string(ldap_err2string(code)) + " (" + std::to_string(code) + ")";
    char* diagnostic = nullptr;
    if (handle != nullptr && ldap_get_option(handle, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic) == LDAP_OPT_SUCCESS &&
        diagnostic != nullptr) {
        if (*diagnostic != '\0') text += std::string(": ") + diagnostic;
        ldap_memfree(diagnostic);
    }
    return text;
}

struct MessageFree {
    void operator()(LDAPMessage* message) const { ldap_msgfree(message); }
};

LdapEntry read_entry(LDAP* handle, LDAPMessage* message) {
    LdapEntry entry;
    // Each description is read with its own values from the entry's encoding: a lookup by
    // name would give the first description's values for every one of that name.
    BerElement* cursor = nullptr;
    berval dn{0, nullptr};
    if (ldap_get_dn_ber(handle, message, &cursor, &dn) != LDAP_SUCCESS) {
        if (cursor != nullptr) ber_free(cursor, 0);
        return entry;
    }
    entry.dn = dn.bv_val != nullptr ? std::string(dn.bv_val, dn.bv_len) : std::string();
    entry.name = first_rdn(entry.dn);
    // Byte-valued attributes follow the text-valued ones, as "<N bytes>" of their first value.
    std::vector<std::pair<std::string, std::size_t>> byte_valued;
    berval attribute{0, nullptr};
    berval* values = nullptr;
    while (ldap_get_attribute_ber(handle, message, cursor, &attribute, &values) == LDAP_SUCCESS &&
           attribute.bv_val != nullptr) {
        std::string name = ascii_lower(std::string_view(attribute.bv_val, attribute.bv_len));
        std::vector<std::string> texts;
        bool text_valued = true;
        for (berval* value = values; value != nullptr && value->bv_val != nullptr; ++value) {
            std::string bytes(value->bv_val, value->bv_len);
            text_valued = text_valued && is_utf8(bytes);
            texts.push_back(std::move(bytes));
        }
        if (values != nullptr) ber_memfree(values);
        values = nullptr;
        if (!text_valued) {
            byte_valued.emplace_back(std::move(name), texts.front().size());
            continue;
        }
        // An attribute is one set of values: a server may send it as several descriptions of
        // the same name (the values written under an alias, a name in other case), and none
        // of them may hide the others.
        auto same = std::find_if(entry.attributes.begin(), entry.attributes.end(),
                                 [&](const auto& pair) { return pair.first == name; });
        if (same == entry.attributes.end()) {
            entry.attributes.emplace_back(std::move(name), std::move(texts));
        } else {
            for (std::string& text : texts)
                if (std::find(same->second.begin(), same->second.end(), text) == same->second.end())
                    same->second.push_back(std::move(text));
        }
    }
    if (cursor != nullptr) ber_free(cursor, 0);
    for (auto& [name, size] : byte_valued) {
        bool known = false;
        for (const auto& pair : entry.attributes) known = known || pair.first == name;
        // The first byte-valued description of a name stands for all of them.
        if (!known) entry.attributes.emplace_back(std::move(name), std::vector{"<" + std::to_string(size) + " bytes>"});
    }
    return entry;
}

timeval seconds(std::uint64_t count) {
    timeval out{};
    out.tv_sec = static_cast<time_t>(count);
    return out;
}

// libldap tells a TLS handshake that failed on the server's certificate only as "Can't
// contact LDAP server". Whether the certificate is the cause is asked of a second
// connection that accepts any certificate and sends nothing: when it connects, the server
// is there and speaks TLS, so its certificate was not trusted.
bool certificate_was_refused(const LdapTarget& target, const timeval& connect) {
    LDAP* raw = nullptr;
    if (ldap_initialize(&raw, target.url.c_str()) != LDAP_SUCCESS || raw == nullptr) return false;
    const int version = LDAP_VERSION3;
    const int allow = LDAP_OPT_X_TLS_ALLOW;
    const int new_context = 0;
    ldap_set_option(raw, LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_set_option(raw, LDAP_OPT_NETWORK_TIMEOUT, &connect);
    ldap_set_option(raw, LDAP_OPT_X_TLS_REQUIRE_CERT, &allow);
    ldap_set_option(raw, LDAP_OPT_X_TLS_NEWCTX, &new_context);
    const bool connected = ldap_connect(raw) == LDAP_SUCCESS;
    ldap_unbind_ext_s(raw, nullptr, nullptr);
    return connected;
}

// The room an entry takes, as the cap on a whole reply counts it: its bytes and the room of its
// parts, so that a stream of tiny entries is bounded as one of large ones is.
std::uint64_t entry_bytes(const LdapEntry& entry) {
    std::uint64_t total = 2 * sizeof(LdapEntry) + entry.dn.size() + entry.name.size();
    for (const auto& [name, values] : entry.attributes) {
        total += 2 * sizeof(entry.attributes.front()) + name.size();
        for (const std::string& value : values) total += 2 * sizeof(std::string) + value.size();
    }
    return total;
}

// Searches sent before the first of them is answered, enough to keep a server's threads busy.
constexpr std::size_t kSearchesInFlight = 32;

// The limits of one exchange: the idle limit for each message, five times it for all.
struct ExchangeLimits {
    std::uint64_t idle_seconds = http::http_timeout_from_environment();
    std::uint64_t whole_seconds = http::request_deadline_seconds(idle_seconds);
    WaitClock::time_point deadline = wait_deadline(whole_seconds);
};

// The next message of the operation, waited for in slices that ask the interrupt watch.
std::expected<LDAPMessage*, SearchFailure> next_message(LDAP* handle, int id, const ExchangeLimits& limits) {
    const WaitClock::time_point idle_end = wait_deadline(limits.idle_seconds);
    for (;;) {
        if (interrupt_requested()) return std::unexpected(SearchFailure{LDAP_USER_CANCELLED, kInterruptedText});
        const WaitClock::time_point now = WaitClock::now();
        if (now >= limits.deadline)
            return std::unexpected(SearchFailure{
                LDAP_TIMEOUT, "no whole reply from the server within " + std::to_string(limits.whole_seconds) + " s"});
        if (now >= idle_end)
            return std::unexpected(SearchFailure{
                LDAP_TIMEOUT, "no answer from the server within " + std::to_string(limits.idle_seconds) + " s"});
        timeval slice{0, kWaitSliceMs * 1000};
        LDAPMessage* message = nullptr;
        errno = 0;
        const int got = ldap_result(handle, id, LDAP_MSG_ONE, &slice, &message);
        if (got > 0) return message;
        if (got < 0) {
            const int error = errno;
            int code = LDAP_SERVER_DOWN;
            ldap_get_option(handle, LDAP_OPT_RESULT_CODE, &code);
            if (error == ERANGE)
                return std::unexpected(SearchFailure{
                    code, "the server sent a message larger than " + std::to_string(http::kResponseBodyLimit) + " bytes"});
            return std::unexpected(SearchFailure{code, result_text(handle, code)});
        }
    }
}

// The result code of a final message, which it frees.
int result_code(LDAP* handle, LDAPMessage* message) {
    int code = LDAP_OTHER;
    if (ldap_parse_result(handle, message, &code, nullptr, nullptr, nullptr, nullptr, 1) != LDAP_SUCCESS)
        code = LDAP_DECODING_ERROR;
    return code;
}

}  // namespace

std::string first_rdn(std::string_view dn) {
    for (std::size_t i = 0; i < dn.size(); ++i) {
        if (dn[i] == '\\') {
            ++i;
        } else if (dn[i] == ',') {
            return std::string(dn.substr(0, i));
        }
    }
    return std::string(dn);
}

void Connection::Unbind::operator()(::ldap* handle) const { ldap_unbind_ext_s(handle, nullptr, nullptr); }

std::expected<Connection, LdapError> Connection::open(const LdapTarget& target) {
    if (target.user && !target.tls && !http::is_loopback_host(target.host))
        return std::unexpected(LdapError::client("a password is sent only over TLS: write ldaps:// for " + target.host +
                                                 " (plain ldap:// takes a password to a loopback address alone)"));
    Connection connection(target);
    if (std::expected<void, LdapError> made = connection.connect(); !made) return std::unexpected(std::move(made.error()));
    return connection;
}

std::expected<void, LdapError> Connection::connect() const {
    const LdapTarget& target = target_;
    handle_.reset();
    LDAP* raw = nullptr;
    if (const int code = ldap_initialize(&raw, target.url.c_str()); code != LDAP_SUCCESS)
        return std::unexpected(LdapError::client(result_text(raw, code)));
    std::unique_ptr<::ldap, Unbind> made(raw);
    const int version = LDAP_VERSION3;
    ldap_set_option(raw, LDAP_OPT_PROTOCOL_VERSION, &version);
    // A referral is never followed: it could lead the bind's name elsewhere.
    ldap_set_option(raw, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    // A stalled server cannot hold the interpreter forever: the HTTP agent's limits.
    const timeval connect = seconds(30);
    const timeval idle = seconds(http::http_timeout_from_environment());
    ldap_set_option(raw, LDAP_OPT_NETWORK_TIMEOUT, &connect);
    ldap_set_option(raw, LDAP_OPT_TIMEOUT, &idle);
    // A signal does not end a wait by itself: the waits are short and ask the interrupt watch.
    // (libldap reads any pointer but the null one as "on".)
    static const int kOn = 1;
    ldap_set_option(raw, LDAP_OPT_RESTART, &kOn);
    // No single message may make the client hold more than a whole reply may.
    Sockbuf* buffer = nullptr;
    if (ldap_get_option(raw, LDAP_OPT_SOCKBUF, &buffer) == LDAP_OPT_SUCCESS && buffer != nullptr) {
        ber_len_t largest = static_cast<ber_len_t>(http::kResponseBodyLimit);
        ber_sockbuf_ctrl(buffer, LBER_SB_OPT_SET_MAX_INCOMING, &largest);
    }

    std::string password = target.password.value_or("");
    berval credentials{static_cast<ber_len_t>(password.size()), password.data()};
    const std::string user = target.user.value_or("");
    int id = 0;
    int code = ldap_sasl_bind(raw, user.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, &id);
    if (code == LDAP_SUCCESS) {
        const ExchangeLimits limits;
        std::expected<LDAPMessage*, SearchFailure> answer = next_message(raw, id, limits);
        if (!answer) {
            // The bind's outcome is wanted only with a user; a connection that failed is no use either way.
            return std::unexpected(LdapError::client(answer.error().text));
        }
        code = result_code(raw, *answer);
    }
    if (code == LDAP_SERVER_DOWN && target.tls && certificate_was_refused(target, connect))
        return std::unexpected(LdapError::client(
            result_text(nullptr, code) + ": the server's TLS certificate was not trusted (signed by an authority "
            "the system does not trust, or made out to another name; LDAPTLS_CACERT names an authority to trust)"));
    if (code < 0) return std::unexpected(LdapError::client(result_text(raw, code)));
    if (target.user && code != LDAP_SUCCESS) return std::unexpected(LdapError::bind(result_text(raw, code)));
    handle_ = std::move(made);
    return {};
}

Connection::Outcome Connection::search(const std::string& base, Scope scope, const std::string& filter) const {
    std::vector<std::optional<Outcome>> outcomes = search_each({base}, scope, filter);
    return std::move(*outcomes.front());
}

std::vector<std::optional<Connection::Outcome>> Connection::search_each(const std::vector<std::string>& bases,
                                                                        Scope scope, const std::string& filter) const {
    char all_user[] = "*";
    char all_operational[] = "+";
    char* attributes[] = {all_user, all_operational, nullptr};
    std::vector<std::optional<Outcome>> outcomes(bases.size());
    if (bases.empty()) return outcomes;
    if (!handle_)
        if (std::expected<void, LdapError> made = connect(); !made) {
            outcomes.front() = std::unexpected(SearchFailure{LDAP_SERVER_DOWN, made.error().text});
            return outcomes;
        }
    LDAP* handle = handle_.get();
    struct Running {
        std::size_t index;
        int id;
        ExchangeLimits limits;
        std::vector<LdapEntry> entries;
        std::uint64_t held = 0;
    };
    std::vector<Running> running;  // in the order they were sent
    std::size_t sent = 0;
    // The client's own failures leave the connection out of step or dead: the next search makes
    // another. The failure goes to the search at `index`, and no search after it keeps an outcome.
    const auto end_at = [&](std::size_t index, SearchFailure failure) {
        handle_.reset();
        outcomes[index] = std::unexpected(std::move(failure));
        for (std::size_t i = index + 1; i < outcomes.size(); ++i) outcomes[i].reset();
        return std::move(outcomes);
    };
    const auto first_unanswered = [&] {
        std::size_t index = 0;
        while (index < outcomes.size() && outcomes[index]) ++index;
        return index;
    };
    while (sent < bases.size() || !running.empty()) {
        while (sent < bases.size() && running.size() < kSearchesInFlight) {
            int id = 0;
            const int code = ldap_search_ext(handle, bases[sent].c_str(), static_cast<int>(scope), filter.c_str(),
                                             attributes, 0, nullptr, nullptr, nullptr, LDAP_NO_LIMIT, &id);
            if (code < 0) return end_at(first_unanswered(), SearchFailure{code, result_text(handle, code)});
            if (code != LDAP_SUCCESS)
                outcomes[sent] = std::unexpected(SearchFailure{code, result_text(handle, code)});
            else
                running.push_back(Running{sent, id, ExchangeLimits{}, {}, 0});
            ++sent;
        }
        if (running.empty()) continue;
        // The oldest search in flight sets the deadline: it is the one that waited longest.
        std::expected<LDAPMessage*, SearchFailure> got = next_message(handle, LDAP_RES_ANY, running.front().limits);
        if (!got) return end_at(first_unanswered(), std::move(got.error()));
        std::unique_ptr<LDAPMessage, MessageFree> message(*got);
        const int id = ldap_msgid(message.get());
        const auto search = std::find_if(running.begin(), running.end(), [&](const Running& r) { return r.id == id; });
        if (search == running.end()) continue;
        const int type = ldap_msgtype(message.get());
        if (type == LDAP_RES_SEARCH_ENTRY) {
            search->entries.push_back(read_entry(handle, message.get()));
            search->held += entry_bytes(search->entries.back());
            if (search->held > http::kResponseBodyLimit)
                return end_at(search->index, SearchFailure{LDAP_SIZELIMIT_EXCEEDED, "the search's entries exceed " +
                                                                                      std::to_string(http::kResponseBodyLimit) + " bytes"});
        } else if (type == LDAP_RES_SEARCH_RESULT) {
            const int code = result_code(handle, message.release());
            if (code != LDAP_SUCCESS)
                outcomes[search->index] = std::unexpected(SearchFailure{code, result_text(handle, code)});
            else
                outcomes[search->index] = std::move(search->entries);
            running.erase(search);
        }
    }
    return outcomes;
}

std::string Connection::escape_filter_value(std::string_view value) const {
    std::string bytes(value);
    berval in{static_cast<ber_len_t>(bytes.size()), bytes.data()};
    berval out{0, nullptr};
    if (ldap_bv2escaped_filter_value(&in, &out) != 0) return {};
    std::string escaped(out.bv_val, out.bv_len);
    ldap_memfree(out.bv_val);
    return escaped;
}

}  // namespace tolvo::ldap
