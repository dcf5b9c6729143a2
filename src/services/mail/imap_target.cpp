#include <charconv>
#include <cstdlib>

#include "core/encoding/encoding.h"
#include "core/target/display_target.h"
#include "core/text/white_space.h"
#include "net/http/endpoint.h"
#include "services/mail/imap.h"

namespace tolvo::mail {

namespace {

ImapError target_error(std::string_view target) {
    return ImapError{"imap target: " + display_target(target) + " (expected imap[s]://HOST[:PORT][/FOLDER])"};
}

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !is_utf8(value)) return std::nullopt;
    return std::string(value);
}

// %XX escapes of a URL's userinfo undone; a "%" without two hex digits stays.
std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        if (text[i] == '%' && text.size() - i > 2 &&
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr == text.data() + i + 3) {
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string_view host_of(std::string_view host_port) {
    if (host_port.starts_with('[')) return host_port.substr(0, host_port.find(']') + 1);
    return host_port.substr(0, host_port.find(':'));
}

}  // namespace

std::expected<std::pair<CurlLogin, std::optional<std::string>>, ImapError> read_imap_target(std::string_view target) {
    if (target.size() <= 6 || !(target.starts_with("imap://") || target.starts_with("imaps://")))
        return std::unexpected(target_error(target));
    const std::size_t scheme_end = target.find("://");
    const std::string_view scheme = target.substr(0, scheme_end);
    const std::string_view rest = target.substr(scheme_end + 3);
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    std::optional<std::string> folder;
    if (slash != std::string_view::npos && slash + 1 < rest.size()) folder = std::string(rest.substr(slash + 1));

    const std::size_t at = authority.rfind('@');
    const std::string_view host_port = at == std::string_view::npos ? authority : authority.substr(at + 1);
    if (host_port.empty()) return std::unexpected(target_error(target));
    std::string_view user_text;
    std::optional<std::string> password;
    if (at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at);
        const std::size_t colon = userinfo.find(':');
        user_text = userinfo.substr(0, colon);
        if (colon != std::string_view::npos) password = percent_decoded(userinfo.substr(colon + 1));
    }
    std::optional<std::string> user =
        user_text.empty() ? env_text("TOLVO_IMAP_USER") : std::optional<std::string>(percent_decoded(user_text));
    if (!password) password = env_text("TOLVO_IMAP_PASS");

    CurlLogin login;
    const std::string prefix = std::string(scheme) + "://";
    if (user && password) {
        login.base_url = prefix + std::string(host_port);
        login.args = {"-K", "-"};
        login.config = "user = " + curl_config_quoted(*user + ":" + *password) + "\n";
    } else {
        // The netrc file gives the password of the login the URL names.
        login.base_url = prefix + (user_text.empty() ? "" : std::string(user_text) + "@") + std::string(host_port);
        login.args = {"-n"};
    }
    // Without imaps, a login to another machine waits for STARTTLS.
    if (scheme == "imap" && !http::is_loopback_host(host_of(host_port))) login.args.emplace_back("--ssl-reqd");
    return std::pair{std::move(login), std::move(folder)};
}

std::string curl_config_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            default: out += c;
        }
    }
    return out + "\"";
}

std::string encode_folder(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '/' || c == '_' || c == '~';
        if (kept) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::optional<std::string> parse_list_line(std::string_view line) {
    line = trim_trailing_white_space(line);
    if (line.size() < 6 || !(line.starts_with("* LIST") || line.starts_with("* LSUB"))) return std::nullopt;
    const std::string_view text = trim_leading_white_space(line.substr(6));
    if (text.empty()) return std::nullopt;
    if (text.back() == '"') {
        std::size_t last_open = std::string_view::npos;
        bool quoted = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (!quoted) {
                if (text[i] == '"') {
                    quoted = true;
                    last_open = i;
                }
            } else if (text[i] == '\\') {
                ++i;
            } else if (text[i] == '"') {
                quoted = false;
            }
        }
        // A lone quote at the very end opens a string it never closes.
        if (last_open == std::string_view::npos || last_open + 1 >= text.size()) return std::nullopt;
        const std::string_view inner = text.substr(last_open + 1, text.size() - last_open - 2);
        std::string name;
        for (std::size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
            name += inner[i];
        }
        return name;
    }
    const std::size_t blank = text.find_last_of(" \t");
    std::string_view word = blank == std::string_view::npos ? text : text.substr(blank + 1);
    if (word.empty()) return std::nullopt;
    return std::string(word);
}

std::vector<std::uint64_t> parse_search_reply(std::string_view reply) {
    std::vector<std::uint64_t> uids;
    std::size_t start = 0;
    while (start < reply.size()) {
        std::size_t end = reply.find('\n', start);
        if (end == std::string_view::npos) end = reply.size();
        std::string_view line = reply.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with("* SEARCH")) continue;
        line.remove_prefix(8);
        while (!(line = trim_leading_white_space(line)).empty()) {
            std::size_t word_end = 0;
            while (word_end < line.size() && white_space_prefix(line.substr(word_end)) == 0) ++word_end;
            std::string_view word = line.substr(0, word_end);
            line.remove_prefix(word_end);
            if (word.starts_with('+')) word.remove_prefix(1);
            std::uint64_t uid = 0;
            const auto [ptr, error] = std::from_chars(word.data(), word.data() + word.size(), uid);
            if (!word.empty() && error == std::errc() && ptr == word.data() + word.size()) uids.push_back(uid);
        }
    }
    return uids;
}

}  // namespace tolvo::mail
