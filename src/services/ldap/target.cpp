#include "services/ldap/target.h"

#include "core/encoding/encoding.h"
#include "core/target/display_target.h"
#include "core/url/url_parts.h"

namespace tolvo::ldap {

LdapError LdapError::client(std::string_view text) { return {"ldap: " + std::string(text)}; }

LdapError LdapError::bind(std::string_view text) { return {"ldap: bind failed: " + std::string(text)}; }

LdapError LdapError::target(std::string_view target) {
    return {"ldap target: " + display_target(target) + " (expected ldap://[USER:PASS@]HOST[:PORT]/BASE_DN)"};
}

std::string percent_decode_text(std::string_view text) {
    const std::string bytes = url::percent_decode(text);
    if (is_utf8(bytes)) return bytes;
    return decode_with_encoding(bytes, utf8_encoding(), EncodingChoice::Default).text;
}

namespace {

// The host of "HOST:PORT", "[V6]:PORT" or "HOST".
std::string_view host_of(std::string_view host_port) {
    if (host_port.starts_with('[')) {
        const std::size_t close = host_port.find(']');
        return close == std::string_view::npos ? host_port : host_port.substr(0, close + 1);
    }
    return host_port.substr(0, host_port.find(':'));
}

}  // namespace

std::expected<LdapTarget, LdapError> read_ldap_target(std::string_view text) {
    LdapTarget target;
    std::string_view rest;
    if (text.starts_with("ldaps://")) {
        target.tls = true;
        rest = text.substr(8);
    } else if (text.starts_with("ldap://")) {
        rest = text.substr(7);
    } else {
        return std::unexpected(LdapError::target(text));
    }
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos || slash + 1 == rest.size()) return std::unexpected(LdapError::target(text));
    std::string_view authority = rest.substr(0, slash);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at);
        const std::size_t colon = userinfo.find(':');
        if (colon == std::string_view::npos) return std::unexpected(LdapError::target(text));
        target.user = percent_decode_text(userinfo.substr(0, colon));
        target.password = percent_decode_text(userinfo.substr(colon + 1));
        authority = authority.substr(at + 1);
    }
    // A bracketed IPv6 address holds ":" of its own; its port follows the "]".
    const std::size_t close = authority.starts_with('[') ? authority.find(']') : 0;
    const bool has_port = close != std::string_view::npos &&
                          authority.find(':', close) != std::string_view::npos;
    std::string host_port(authority);
    if (!has_port) host_port += target.tls ? ":636" : ":389";
    target.url = std::string(target.tls ? "ldaps://" : "ldap://") + host_port;
    target.host = std::string(host_of(host_port));
    target.base_dn = percent_decode_text(rest.substr(slash + 1));
    return target;
}

}  // namespace tolvo::ldap
