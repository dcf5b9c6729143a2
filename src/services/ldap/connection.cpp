#include "services/ldap/connection.h"

#include <ldap.h>

#include <algorithm>

#include <sys/time.h>

#include "core/encoding/encoding.h"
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
    LDAP* raw = nullptr;
    if (const int code = ldap_initialize(&raw, target.url.c_str()); code != LDAP_SUCCESS)
        return std::unexpected(LdapError::client(result_text(raw, code)));
    Connection connection(raw);
    const int version = LDAP_VERSION3;
    ldap_set_option(raw, LDAP_OPT_PROTOCOL_VERSION, &version);
    // A referral is never followed: it could lead the bind's name elsewhere.
    ldap_set_option(raw, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    // A stalled server cannot hold the interpreter forever: the HTTP agent's limits.
    const timeval connect = seconds(30);
    const timeval idle = seconds(http::http_timeout_from_environment());
    ldap_set_option(raw, LDAP_OPT_NETWORK_TIMEOUT, &connect);
    ldap_set_option(raw, LDAP_OPT_TIMEOUT, &idle);

    std::string password = target.password.value_or("");
    berval credentials{static_cast<ber_len_t>(password.size()), password.data()};
    const std::string user = target.user.value_or("");
    const int code = ldap_sasl_bind_s(raw, user.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, nullptr);
    if (code == LDAP_SERVER_DOWN && target.tls && certificate_was_refused(target, connect))
        return std::unexpected(LdapError::client(
            result_text(nullptr, code) + ": the server's TLS certificate was not trusted (signed by an authority "
            "the system does not trust, or made out to another name; LDAPTLS_CACERT names an authority to trust)"));
    if (target.user && code != LDAP_SUCCESS) {
        // A negative code is the client's own failure to make the exchange; a positive one the
        // server's refusal.
        if (code < 0) return std::unexpected(LdapError::client(result_text(raw, code)));
        return std::unexpected(LdapError::bind(result_text(raw, code)));
    }
    return connection;
}

std::expected<std::vector<LdapEntry>, SearchFailure> Connection::search(const std::string& base, Scope scope,
                                                                        const std::string& filter) const {
    char all_user[] = "*";
    char all_operational[] = "+";
    char* attributes[] = {all_user, all_operational, nullptr};
    timeval idle = seconds(http::http_timeout_from_environment());
    LDAPMessage* raw = nullptr;
    const int code = ldap_search_ext_s(handle_.get(), base.c_str(), static_cast<int>(scope), filter.c_str(), attributes,
                                       0, nullptr, nullptr, &idle, LDAP_NO_LIMIT, &raw);
    const std::unique_ptr<LDAPMessage, MessageFree> result(raw);
    if (code != LDAP_SUCCESS) return std::unexpected(SearchFailure{code, result_text(handle_.get(), code)});
    std::vector<LdapEntry> entries;
    for (LDAPMessage* entry = ldap_first_entry(handle_.get(), raw); entry != nullptr;
         entry = ldap_next_entry(handle_.get(), entry))
        entries.push_back(read_entry(handle_.get(), entry));
    return entries;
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
