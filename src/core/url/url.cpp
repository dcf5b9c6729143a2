// The URL Standard's basic URL parser (without state overrides) and its serializer. The
// parser walks the bytes of UTF-8 input: every character it branches on is ASCII, and a
// character outside ASCII is percent-encoded byte by byte, as its code point would be.
#include "core/url/url.h"

#include <array>
#include <cstddef>

#include "core/url/url_parts.h"

namespace tolvo {

namespace {

using url::EncodeSet;

constexpr int kEof = -1;

enum class State : std::uint8_t {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_decimal_digit(int c) { return c >= '0' && c <= '9'; }
char lowered_ascii(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool is_drive_letter(std::string_view text) {
    return text.size() == 2 && is_alpha(static_cast<unsigned char>(text[0])) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_drive_letter(std::string_view text) { return is_drive_letter(text) && text[1] == ':'; }

bool starts_with_drive_letter(std::string_view rest) {
    if (rest.size() < 2 || !is_drive_letter(rest.substr(0, 2))) return false;
    if (rest.size() == 2) return true;
    const char c = rest[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowered_ascii(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

bool is_single_dot(std::string_view s) { return s == "." || ascii_iequals(s, "%2e"); }

bool is_double_dot(std::string_view s) {
    return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

void shorten_path(Url& url) {
    if (url.scheme == "file" && url.path.size() == 1 && is_normalized_drive_letter(url.path[0])) return;
    if (!url.path.empty()) url.path.pop_back();
}

// Leading and trailing C0 controls and spaces go, and every tab and line break inside.
std::string clean_input(std::string_view input) {
    std::size_t begin = 0, end = input.size();
    while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i)
        if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') out.push_back(input[i]);
    return out;
}

void copy_authority(Url& url, const Url& base) {
    url.username = base.username;
    url.password = base.password;
    url.host = base.host;
    url.port = base.port;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

std::optional<Url> parse_url(std::string_view raw, const Url* base) {
    const std::string input = clean_input(raw);
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(input.size());
    Url url;
    State state = State::SchemeStart;
    std::string buffer;
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
    auto at = [&](std::ptrdiff_t i) { return i >= 0 && i < n ? static_cast<int>(static_cast<unsigned char>(input[i])) : kEof; };
    auto rest = [&](std::ptrdiff_t i) { return std::string_view(input).substr(static_cast<std::size_t>(i)); };
    auto special = [&] { return is_special_scheme(url.scheme); };

    for (std::ptrdiff_t p = 0;; ++p) {
        const int c = at(p);
        switch (state) {
            case State::SchemeStart:
                if (is_alpha(c)) {
                    buffer.push_back(lowered_ascii(c));
                    state = State::Scheme;
                } else {
                    state = State::NoScheme;
                    --p;
                }
                break;
            case State::Scheme:
                if (is_alpha(c) || is_decimal_digit(c) || c == '+' || c == '-' || c == '.') {
                    buffer.push_back(lowered_ascii(c));
                } else if (c == ':') {
                    url.scheme = std::move(buffer);
                    buffer.clear();
                    if (url.scheme == "file") {
                        state = State::File;
                    } else if (special() && base && base->scheme == url.scheme) {
                        state = State::SpecialRelativeOrAuthority;
                    } else if (special()) {
                        state = State::SpecialAuthoritySlashes;
                    } else if (at(p + 1) == '/') {
                        state = State::PathOrAuthority;
                        ++p;
                    } else {
                        url.has_opaque_path = true;
                        state = State::OpaquePath;
                    }
                } else {
                    buffer.clear();
                    state = State::NoScheme;
                    p = -1;
                }
                break;
            case State::NoScheme:
                if (!base || (base->has_opaque_path && c != '#')) return std::nullopt;
                if (base->has_opaque_path) {
                    url.scheme = base->scheme;
                    url.has_opaque_path = true;
                    url.opaque_path = base->opaque_path;
                    url.query = base->query;
                    url.fragment.emplace();
                    state = State::Fragment;
                } else {
                    state = base->scheme == "file" ? State::File : State::Relative;
                    --p;
                }
                break;
            case State::SpecialRelativeOrAuthority:
                if (c == '/' && at(p + 1) == '/') {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    ++p;
                } else {
                    state = State::Relative;
                    --p;
                }
                break;
            case State::PathOrAuthority:
                if (c == '/') {
                    state = State::Authority;
                } else {
                    state = State::Path;
                    --p;
                }
                break;
            case State::Relative:
                url.scheme = base->scheme;
                if (c == '/' || (special() && c == '\\')) {
                    state = State::RelativeSlash;
                } else {
                    copy_authority(url, *base);
                    url.path = base->path;
                    url.query = base->query;
                    if (c == '?') {
                        url.query.emplace();
                        state = State::Query;
                    } else if (c == '#') {
                        url.fragment.emplace();
                        state = State::Fragment;
                    } else if (c != kEof) {
                        url.query.reset();
                        shorten_path(url);
                        state = State::Path;
                        --p;
                    }
                }
                break;
            case State::RelativeSlash:
                if (special() && (c == '/' || c == '\\')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    state = State::Authority;
                } else {
                    copy_authority(url, *base);
                    state = State::Path;
                    --p;
                }
                break;
            case State::SpecialAuthoritySlashes:
                state = State::SpecialAuthorityIgnoreSlashes;
                if (c == '/' && at(p + 1) == '/') ++p;
                else --p;
                break;
            case State::SpecialAuthorityIgnoreSlashes:
                if (c != '/' && c != '\\') {
                    state = State::Authority;
                    --p;
                }
                break;
            case State::Authority:
                if (c == '@') {
                    if (at_sign_seen) buffer.insert(0, "%40");
                    at_sign_seen = true;
                    for (char b : buffer) {
                        if (b == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        url::append_percent_encoded(password_token_seen ? url.password : url.username,
                                                    static_cast<unsigned char>(b), EncodeSet::Userinfo);
                    }
                    buffer.clear();
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                    if (at_sign_seen && buffer.empty()) return std::nullopt;
                    p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                    buffer.clear();
                    state = State::Host;
                } else {
                    buffer.push_back(static_cast<char>(c));
                }
                break;
            case State::Host:
                if (c == ':' && !inside_brackets) {
                    if (buffer.empty()) return std::nullopt;
                    url.host = url::parse_host(buffer, !special());
                    if (!url.host) return std::nullopt;
                    buffer.clear();
                    state = State::Port;
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                    --p;
                    if (special() && buffer.empty()) return std::nullopt;
                    url.host = url::parse_host(buffer, !special());
                    if (!url.host) return std::nullopt;
                    buffer.clear();
                    state = State::PathStart;
                } else {
                    if (c == '[') inside_brackets = true;
                    if (c == ']') inside_brackets = false;
                    buffer.push_back(static_cast<char>(c));
                }
                break;
            case State::Port:
                if (is_decimal_digit(c)) {
                    buffer.push_back(static_cast<char>(c));
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                    if (!buffer.empty()) {
                        std::uint32_t port = 0;
                        for (char d : buffer) {
                            port = port * 10 + static_cast<std::uint32_t>(d - '0');
                            if (port > 65535) return std::nullopt;
                        }
                        if (default_port(url.scheme) == port) url.port.reset();
                        else url.port = static_cast<std::uint16_t>(port);
                        buffer.clear();
                    }
                    state = State::PathStart;
                    --p;
                } else {
                    return std::nullopt;
                }
                break;
            case State::File:
                url.scheme = "file";
                url.host.emplace();
                if (c == '/' || c == '\\') {
                    state = State::FileSlash;
                } else if (base && base->scheme == "file") {
                    url.host = base->host;
                    url.path = base->path;
                    url.query = base->query;
                    if (c == '?') {
                        url.query.emplace();
                        state = State::Query;
                    } else if (c == '#') {
                        url.fragment.emplace();
                        state = State::Fragment;
                    } else if (c != kEof) {
                        url.query.reset();
                        if (!starts_with_drive_letter(rest(p))) shorten_path(url);
                        else url.path.clear();
                        state = State::Path;
                        --p;
                    }
                } else {
                    state = State::Path;
                    --p;
                }
                break;
            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state = State::FileHost;
                } else {
                    if (base && base->scheme == "file") {
                        url.host = base->host;
                        if (!starts_with_drive_letter(rest(p)) && !base->path.empty() &&
                            is_normalized_drive_letter(base->path[0]))
                            url.path.push_back(base->path[0]);
                    }
                    state = State::Path;
                    --p;
                }
                break;
            case State::FileHost:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p;
                    if (is_drive_letter(buffer)) {
                        // The buffer stays: the path state takes it as its first segment.
                        state = State::Path;
                    } else if (buffer.empty()) {
                        url.host.emplace();
                        state = State::PathStart;
                    } else {
                        url.host = url::parse_host(buffer, false);
                        if (!url.host) return std::nullopt;
                        if (*url.host == "localhost") url.host->clear();
                        buffer.clear();
                        state = State::PathStart;
                    }
                } else {
                    buffer.push_back(static_cast<char>(c));
                }
                break;
            case State::PathStart:
                if (special()) {
                    state = State::Path;
                    if (c != '/' && c != '\\') --p;
                } else if (c == '?') {
                    url.query.emplace();
                    state = State::Query;
                } else if (c == '#') {
                    url.fragment.emplace();
                    state = State::Fragment;
                } else if (c != kEof) {
                    state = State::Path;
                    if (c != '/') --p;
                }
                break;
            case State::Path: {
                const bool slash = c == '/' || (special() && c == '\\');
                if (c == kEof || slash || c == '?' || c == '#') {
                    if (is_double_dot(buffer)) {
                        shorten_path(url);
                        if (!slash) url.path.emplace_back();
                    } else if (is_single_dot(buffer)) {
                        if (!slash) url.path.emplace_back();
                    } else {
                        if (url.scheme == "file" && url.path.empty() && is_drive_letter(buffer)) buffer[1] = ':';
                        url.path.push_back(std::move(buffer));
                    }
                    buffer.clear();
                    if (c == '?') {
                        url.query.emplace();
                        state = State::Query;
                    } else if (c == '#') {
                        url.fragment.emplace();
                        state = State::Fragment;
                    }
                } else {
                    url::append_percent_encoded(buffer, static_cast<unsigned char>(c), EncodeSet::Path);
                }
                break;
            }
            case State::OpaquePath:
                if (c == '?') {
                    url.query.emplace();
                    state = State::Query;
                } else if (c == '#') {
                    url.fragment.emplace();
                    state = State::Fragment;
                } else if (c == ' ') {
                    // A space before a query or fragment is encoded, so that removing those never
                    // leaves a trailing space that the next parse would strip.
                    const int next = at(p + 1);
                    if (next == '?' || next == '#') url.opaque_path += "%20";
                    else url.opaque_path.push_back(' ');
                } else if (c != kEof) {
                    url::append_percent_encoded(url.opaque_path, static_cast<unsigned char>(c), EncodeSet::C0Control);
                }
                break;
            case State::Query:
                if (c == '#') {
                    url.fragment.emplace();
                    state = State::Fragment;
                } else if (c != kEof) {
                    url::append_percent_encoded(*url.query, static_cast<unsigned char>(c),
                                                special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
                }
                break;
            case State::Fragment:
                if (c != kEof) url::append_percent_encoded(*url.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
                break;
        }
        if (p >= n) break;
    }
    return url;
}

std::string serialize_url(const Url& url, bool with_fragment) {
    std::string out = url.scheme;
    out += ':';
    if (url.host) {
        out += "//";
        if (!url.username.empty() || !url.password.empty()) {
            out += url.username;
            if (!url.password.empty()) {
                out += ':';
                out += url.password;
            }
            out += '@';
        }
        out += *url.host;
        if (url.port) {
            out += ':';
            out += std::to_string(*url.port);
        }
    }
    if (url.has_opaque_path) {
        out += url.opaque_path;
    } else {
        // Without a host, a path whose first segment is empty would read back as an authority.
        if (!url.host && url.path.size() > 1 && url.path[0].empty()) out += "/.";
        for (const std::string& segment : url.path) {
            out += '/';
            out += segment;
        }
    }
    if (url.query) {
        out += '?';
        out += *url.query;
    }
    if (with_fragment && url.fragment) {
        out += '#';
        out += *url.fragment;
    }
    return out;
}

}  // namespace tolvo
