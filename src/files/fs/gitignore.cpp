#include "files/fs/gitignore.h"

#include <algorithm>

namespace tolvo::fs {

namespace {

using Kind = GlobToken::Kind;

GlobToken literal(char c) {
    GlobToken t;
    t.literal = c;
    return t;
}

GlobToken of_kind(Kind kind) {
    GlobToken t;
    t.kind = kind;
    return t;
}

// A class from just after "[" to its "]"; none when it never closes, and the
// "[" is then a literal.
std::optional<GlobToken> read_class(std::string_view p, std::size_t& i) {
    std::size_t j = i;
    GlobToken t;
    t.kind = Kind::Class;
    if (j < p.size() && (p[j] == '!' || p[j] == '^')) {
        t.negated = true;
        ++j;
    }
    bool first = true;
    while (j < p.size() && (p[j] != ']' || first)) {
        first = false;
        char lo = p[j];
        if (lo == '\\' && j + 1 < p.size()) lo = p[++j];
        char hi = lo;
        if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
            const bool escaped = p[j + 2] == '\\' && j + 3 < p.size();
            hi = p[j + (escaped ? 3 : 2)];
            j += escaped ? 3 : 2;
        }
        t.ranges.emplace_back(lo, hi);
        ++j;
    }
    if (j >= p.size()) return std::nullopt;
    i = j + 1;
    return t;
}

std::vector<GlobToken> compile(std::string_view p) {
    std::vector<GlobToken> out;
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            out.push_back(literal(p[i + 1]));
            i += 2;
        } else if (c == '*' && i + 1 < p.size() && p[i + 1] == '*') {
            const bool at_start = i == 0 || p[i - 1] == '/';
            const bool at_end = i + 2 == p.size();
            const bool before_slash = i + 2 < p.size() && p[i + 2] == '/';
            if (at_start && before_slash) {
                // "**/" is any run of whole directories, none included.
                out.push_back(of_kind(Kind::DirPrefix));
                i += 3;
            } else if (at_start && at_end) {
                out.push_back(of_kind(Kind::AnyPath));
                i += 2;
            } else {
                out.push_back(of_kind(Kind::Star));
                while (i < p.size() && p[i] == '*') ++i;
            }
        } else if (c == '*') {
            out.push_back(of_kind(Kind::Star));
            ++i;
        } else if (c == '?') {
            out.push_back(of_kind(Kind::AnyChar));
            ++i;
        } else if (c == '[') {
            std::size_t j = i + 1;
            if (std::optional<GlobToken> cls = read_class(p, j)) {
                out.push_back(std::move(*cls));
                i = j;
            } else {
                out.push_back(literal('['));
                ++i;
            }
        } else {
            out.push_back(literal(c));
            ++i;
        }
    }
    return out;
}

bool class_has(const GlobToken& t, char c) {
    const auto u = static_cast<unsigned char>(c);
    const bool in = std::any_of(t.ranges.begin(), t.ranges.end(), [&](const std::pair<char, char>& r) {
        return u >= static_cast<unsigned char>(r.first) && u <= static_cast<unsigned char>(r.second);
    });
    return in != t.negated;
}

bool single_matches(const GlobToken& t, char c) {
    switch (t.kind) {
        case Kind::Literal: return c == t.literal;
        case Kind::AnyChar: return c != '/';
        case Kind::Class: return c != '/' && class_has(t, c);
        default: return false;
    }
}

}  // namespace

// One row of reachable text positions per pattern token: linear memory, and
// no backtracking however many stars a pattern holds.
bool glob_matches(const std::vector<GlobToken>& glob, std::string_view text) {
    const std::size_t n = text.size();
    std::vector<char> row(n + 1, 0), next(n + 1, 0);
    row[0] = 1;
    for (const GlobToken& t : glob) {
        std::fill(next.begin(), next.end(), 0);
        switch (t.kind) {
            case Kind::Star:
            case Kind::AnyPath:
                for (std::size_t j = 0; j <= n; ++j) {
                    if (row[j] != 0) next[j] = 1;
                    if (j > 0 && next[j - 1] != 0 && (t.kind == Kind::AnyPath || text[j - 1] != '/')) next[j] = 1;
                }
                break;
            case Kind::DirPrefix: {
                bool reached = false;
                for (std::size_t j = 0; j <= n; ++j) {
                    if (row[j] != 0) next[j] = 1;
                    if (j > 0 && reached && text[j - 1] == '/') next[j] = 1;
                    if (row[j] != 0) reached = true;
                }
                break;
            }
            default:
                for (std::size_t j = 0; j < n; ++j)
                    if (row[j] != 0 && single_matches(t, text[j])) next[j + 1] = 1;
        }
        std::swap(row, next);
    }
    return row[n] != 0;
}

std::vector<IgnoreRule> parse_ignore_rules(std::string_view text) {
    std::vector<IgnoreRule> rules;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        at = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Trailing blanks go unless the last one is escaped.
        while (!line.empty() && line.back() == ' ' && !(line.size() >= 2 && line[line.size() - 2] == '\\'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        IgnoreRule rule;
        if (line.front() == '!') {
            rule.negated = true;
            line.remove_prefix(1);
        }
        if (line.ends_with('/') && !line.ends_with("\\/")) {
            rule.dir_only = true;
            while (line.ends_with('/')) line.remove_suffix(1);
        }
        if (line.empty()) continue;
        rule.anchored = line.find('/') != std::string_view::npos;
        while (line.starts_with('/')) line.remove_prefix(1);
        if (line.empty()) continue;
        rule.glob = compile(line);
        rules.push_back(std::move(rule));
    }
    return rules;
}

std::optional<bool> rules_decide(const std::vector<IgnoreRule>& rules, std::string_view relative, bool is_dir) {
    const std::size_t slash = relative.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    for (auto it = rules.rbegin(); it != rules.rend(); ++it) {
        if (it->dir_only && !is_dir) continue;
        if (glob_matches(it->glob, it->anchored ? relative : name)) return !it->negated;
    }
    return std::nullopt;
}

}  // namespace tolvo::fs
