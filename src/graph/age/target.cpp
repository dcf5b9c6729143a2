#include "graph/age/target.h"

#include <cstdlib>

#include "core/encoding/decoders.h"
#include "core/target/display_target.h"
#include "graph/cypher/text.h"

namespace tolvo::age {

namespace {

constexpr std::string_view kScheme = "age://";

// A path that can never hold a file, so that the client reads no password file.
constexpr std::string_view kNoPasswordFile = "/dev/null/no-password-file";

// The target as a refusal shows it. The user information runs to the last
// "@" of the whole target here, so a password that holds "?" is masked whole
// too, not only up to where the options would begin.
AgeError refused(std::string_view target) {
    std::string shown(target);
    const std::size_t at = shown.rfind('@');
    const std::size_t colon = shown.find(':', kScheme.size());
    if (target.starts_with(kScheme) && at != std::string::npos && colon < at) shown.replace(colon, at - colon, ":***");
    return {AgeError::Kind::Target, display_target(shown)};
}

// A variable's value when it is set, not empty and UTF-8.
std::optional<std::string> environment_password(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    const std::string_view text(value);
    if (encoding_detail::valid_utf8_prefix(text) != text.size()) return std::nullopt;
    return std::string(text);
}

// One keyword='value' setting of a connection text, the value quoted as the client reads it.
void add_setting(std::string& out, std::string_view keyword, std::string_view value) {
    if (!out.empty()) out += ' ';
    out += keyword;
    out += "='";
    for (const char c : value) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    out += '\'';
}

}  // namespace

std::string AgeError::display() const {
    if (kind == Kind::Target)
        return "age target: " + text + " (expected age://[USER[:PASS]@]HOST[:PORT]/DB/GRAPH[?key=PROP])";
    return "age: " + text;
}

std::expected<AgeTarget, AgeError> read_age_target(std::string_view target) {
    if (!target.starts_with(kScheme)) return std::unexpected(refused(target));
    AgeTarget out;
    std::string_view address = target.substr(kScheme.size());
    if (const std::size_t q = address.find('?'); q != std::string_view::npos) {
        bool keys = false;
        for (const std::string& piece : cypher::split_pieces(address.substr(q + 1), '&')) {
            const std::string_view p(piece);
            if (!keys && p.starts_with("key=")) {
                out.keys = cypher::split_pieces(p.substr(4), ',');
                keys = true;
            } else if (!out.sslmode && p.starts_with("sslmode=")) {
                out.sslmode = std::string(p.substr(8));
            } else if (!out.sslrootcert && p.starts_with("sslrootcert=")) {
                out.sslrootcert = std::string(p.substr(12));
            }
        }
        address = address.substr(0, q);
    }
    if (const std::size_t at = address.rfind('@'); at != std::string_view::npos) {
        const std::string_view login = address.substr(0, at);
        const std::size_t colon = login.find(':');
        out.user = std::string(login.substr(0, colon));
        if (colon != std::string_view::npos) out.password = std::string(login.substr(colon + 1));
        address.remove_prefix(at + 1);
    }
    const std::size_t slash = address.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::unexpected(refused(target));
    const std::string_view host_part = address.substr(0, slash);
    const std::string_view rest = address.substr(slash + 1);
    const std::size_t second = rest.find('/');
    if (second == std::string_view::npos || second == 0 || second + 1 == rest.size())
        return std::unexpected(refused(target));
    out.database = std::string(rest.substr(0, second));
    out.graph = std::string(rest.substr(second + 1));
    // No brackets: whatever follows the last ":" of the host part is the port.
    if (const std::size_t colon = host_part.rfind(':'); colon != std::string_view::npos) {
        const std::optional<std::uint16_t> port = cypher::read_port(host_part.substr(colon + 1));
        if (!port) return std::unexpected(refused(target));
        out.port = *port;
        out.host = std::string(host_part.substr(0, colon));
    } else {
        out.host = std::string(host_part);
    }
    if (!out.password) out.password = environment_password("TOLVO_AGE_PASS");
    if (!out.password) out.password = environment_password("PGPASSWORD");
    return out;
}

std::string age_connection_text(const AgeTarget& target) {
    std::string out;
    add_setting(out, "host", target.host);
    add_setting(out, "port", std::to_string(target.port));
    add_setting(out, "dbname", target.database);
    add_setting(out, "user", target.user);
    // Always set, so that the client never falls back on a variable of its own.
    add_setting(out, "password", target.password.value_or(""));
    add_setting(out, "passfile", kNoPasswordFile);
    add_setting(out, "options", "");
    add_setting(out, "keepalives", "1");
    add_setting(out, "keepalives_idle", "7200");
    if (target.sslmode) add_setting(out, "sslmode", *target.sslmode);
    if (target.sslrootcert) add_setting(out, "sslrootcert", *target.sslrootcert);
    return out;
}

}  // namespace tolvo::age
