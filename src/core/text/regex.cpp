#include "core/text/regex.h"

#include "core/text/pcre2_env.h"

#include <algorithm>

namespace tolvo {
namespace {

// Bounds on one match: backtracking steps, nesting depth of backtracking
// frames, and the heap those frames may take (KiB).
constexpr std::uint32_t kMatchLimit = 5'000'000;
constexpr std::uint32_t kDepthLimit = 100'000;
constexpr std::uint32_t kHeapLimitKib = 64 * 1024;
constexpr std::size_t kJitStackMax = 2 * 1024 * 1024;
// The uncharged first try of a search, and the factor by which each retry's
// limit grows.
constexpr std::uint32_t kFirstTryLimit = 10'000;
constexpr std::uint32_t kLimitGrowth = 8;

thread_local RegexRunBudget* current_budget = nullptr;

std::string regex_error_text(int code) { return pcre2_error_text(code, "regular expression error "); }

pcre2_match_context* match_context() {
    thread_local Pcre2MatchEnv env(Pcre2Limits{kMatchLimit, kDepthLimit, kHeapLimitKib, kJitStackMax});
    return env.get();
}

// Byte length of the UTF-8 character at s[i] (1 for a byte that starts no
// valid sequence).
std::size_t char_len(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + len > s.size()) return 1;
    for (std::size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return len;
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> RegexMatch::group_range(std::size_t i) const {
    if (i >= group_count()) return std::nullopt;
    std::size_t s = offsets_[2 * i];
    std::size_t e = offsets_[2 * i + 1];
    if (s == PCRE2_UNSET || e == PCRE2_UNSET || s > e || e > subject_.size()) return std::nullopt;
    return std::pair{s, e};
}

std::optional<std::string_view> RegexMatch::group(std::size_t i) const {
    auto r = group_range(i);
    if (!r) return std::nullopt;
    return subject_.substr(r->first, r->second - r->first);
}

std::optional<std::string_view> RegexMatch::named(std::string_view name) const {
    const auto& names = *names_;
    for (std::size_t i = 1; i < names.size() && i < group_count(); ++i)
        if (names[i] == name)
            if (auto g = group(i)) return g;
    return std::nullopt;
}

std::expected<Regex, std::string> Regex::compile(std::string_view pattern, RegexOptions options) {
    std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (options.caseless) flags |= PCRE2_CASELESS;
    if (options.multiline) flags |= PCRE2_MULTILINE;
    if (options.dotall) flags |= PCRE2_DOTALL;
    if (options.extended) flags |= PCRE2_EXTENDED;
    int err = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     flags, &err, &offset, nullptr);
    if (!code) return std::unexpected(regex_error_text(err) + " at offset " + std::to_string(offset));
    // Machine code where the platform allows; the interpreter otherwise.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);

    Regex re;
    re.pattern_ = std::string(pattern);
    re.code_ = code;
    std::uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    auto names = std::make_shared<std::vector<std::string>>(captures + 1);
    std::uint32_t count = 0;
    std::uint32_t entry = 0;
    PCRE2_SPTR table = nullptr;
    pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &count);
    pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entry);
    pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
    for (std::uint32_t k = 0; k < count && table; ++k) {
        PCRE2_SPTR e = table + static_cast<std::size_t>(k) * entry;
        std::size_t group = (static_cast<std::size_t>(e[0]) << 8) | e[1];
        if (group < names->size()) (*names)[group] = reinterpret_cast<const char*>(e + 2);
    }
    re.names_ = std::move(names);
    return re;
}

Regex::Regex(Regex&& other) noexcept
    : pattern_(std::move(other.pattern_)), code_(other.code_), names_(std::move(other.names_)) {
    other.code_ = nullptr;
}

Regex& Regex::operator=(Regex&& other) noexcept {
    if (this != &other) {
        if (code_) pcre2_code_free(as_pcre2_code(code_));
        pattern_ = std::move(other.pattern_);
        code_ = other.code_;
        names_ = std::move(other.names_);
        other.code_ = nullptr;
    }
    return *this;
}

Regex::~Regex() {
    if (code_) pcre2_code_free(as_pcre2_code(code_));
}

std::optional<std::size_t> Regex::group_index(std::string_view name) const {
    const auto& names = *names_;
    for (std::size_t i = 1; i < names.size(); ++i)
        if (names[i] == name) return i;
    return std::nullopt;
}

RegexRunBudget::RegexRunBudget(std::uint64_t steps) : steps_(steps), remaining_(steps), outer_(current_budget) {
    current_budget = this;
}

RegexRunBudget::~RegexRunBudget() { current_budget = outer_; }

std::string Regex::limit_failure(int rc, bool run_budget) const {
    const std::string head = "the regular expression '" + pattern_ + "' reached ";
    switch (rc) {
    case PCRE2_ERROR_MATCHLIMIT:
        if (run_budget) return head + "the run's match budget of " + std::to_string(current_budget->steps_) + " steps";
        return head + "the match limit of " + std::to_string(kMatchLimit) + " steps";
    case PCRE2_ERROR_DEPTHLIMIT:
        return head + "the depth limit of " + std::to_string(kDepthLimit);
    case PCRE2_ERROR_HEAPLIMIT:
        return head + "the heap limit of " + std::to_string(kHeapLimitKib) + " KiB";
    default:
        return head + "the machine stack limit of " + std::to_string(kJitStackMax) + " bytes";
    }
}

int Regex::match_bounded(std::string_view subject, std::size_t from, std::uint32_t flags, void* data) const {
    pcre2_match_context* context = match_context();
    RegexRunBudget* budget = current_budget;
    std::uint64_t limit = kFirstTryLimit;
    for (bool first = true;; first = false) {
        std::uint64_t steps = limit;
        if (!first && budget) {
            steps = std::min(steps, budget->remaining_);
            budget->remaining_ -= steps;
        }
        if (context) pcre2_set_match_limit(context, static_cast<std::uint32_t>(steps));
        const int rc = steps == 0 ? PCRE2_ERROR_MATCHLIMIT
                              : pcre2_match(as_pcre2_code(code_), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                            subject.size(), from, flags, static_cast<pcre2_match_data*>(data), context);
        if (rc != PCRE2_ERROR_MATCHLIMIT || steps < limit || limit == kMatchLimit) {
            const bool limited = rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
                                 rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
            if (limited && budget && !budget->failure_) budget->failure_ = limit_failure(rc, steps < limit);
            return rc;
        }
        limit = std::min<std::uint64_t>(limit * kLimitGrowth, kMatchLimit);
    }
}

std::expected<std::optional<RegexMatch>, std::string> Regex::run(std::string_view subject,
                                                                 std::size_t from,
                                                                 std::uint32_t flags) const {
    if (!code_) return std::unexpected(std::string("regular expression not compiled"));
    if (current_budget && current_budget->failure_) return std::unexpected(*current_budget->failure_);
    if (from > subject.size()) return std::optional<RegexMatch>{};
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(as_pcre2_code(code_), nullptr), &pcre2_match_data_free);
    if (!data) return std::unexpected(std::string("out of memory for a regular expression match"));
    const int rc = match_bounded(subject, from, flags, data.get());
    if (rc == PCRE2_ERROR_NOMATCH) return std::optional<RegexMatch>{};
    if (rc < 0) return std::unexpected(current_budget && current_budget->failure_ ? *current_budget->failure_
                                                                                : regex_error_text(rc));
    RegexMatch m;
    m.subject_ = subject;
    m.names_ = names_;
    std::uint32_t pairs = pcre2_get_ovector_count(data.get());
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    m.offsets_.assign(ov, ov + 2 * static_cast<std::size_t>(pairs));
    // Groups past the highest one that was set (rc) took no part.
    for (std::size_t i = static_cast<std::size_t>(rc) * 2; i < m.offsets_.size(); ++i)
        m.offsets_[i] = PCRE2_UNSET;
    // \K may put the start after the end; keep the range well formed.
    if (m.offsets_[0] > m.offsets_[1]) m.offsets_[0] = m.offsets_[1];
    return std::optional<RegexMatch>(std::move(m));
}

std::expected<std::optional<RegexMatch>, std::string> Regex::try_search(std::string_view subject,
                                                                        std::size_t from) const {
    return run(subject, from, 0);
}

std::optional<RegexMatch> Regex::search(std::string_view subject, std::size_t from) const {
    auto r = run(subject, from, 0);
    if (!r) return std::nullopt;
    return std::move(*r);
}

std::optional<RegexMatch> Regex::match_full(std::string_view subject) const {
    auto r = run(subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
    if (!r) return std::nullopt;
    return std::move(*r);
}

std::expected<void, std::string> Regex::for_each_match(
    std::string_view subject, const std::function<bool(const RegexMatch&)>& each) const {
    std::size_t from = 0;
    std::uint32_t flags = 0;
    while (from <= subject.size()) {
        auto r = run(subject, from, flags);
        if (!r) return std::unexpected(std::move(r.error()));
        if (!*r) {
            if (flags == 0) break;
            // No non-empty match at the place of the last empty one: move
            // on by one character.
            if (from >= subject.size()) break;
            from += char_len(subject, from);
            flags = 0;
            continue;
        }
        const RegexMatch& m = **r;
        if (!each(m)) break;
        bool progress = m.end() > from;
        if (!progress && flags != 0) {
            // A retry at the same place made no progress either.
            if (from >= subject.size()) break;
            from += char_len(subject, from);
            flags = 0;
            continue;
        }
        if (progress) from = m.end();
        // After an empty match, first look for a non-empty one at the same
        // place.
        flags = m.start() == m.end() || !progress ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
    }
    return {};
}

std::vector<RegexMatch> Regex::find_all(std::string_view subject) const {
    std::vector<RegexMatch> out;
    (void)for_each_match(subject, [&](const RegexMatch& m) {
        out.push_back(m);
        return true;
    });
    return out;
}

std::string regex_escape(std::string_view literal) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(literal.size() * 2);
    for (char ch : literal) {
        auto c = static_cast<unsigned char>(ch);
        bool word = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '_' || c >= 0x80;
        if (word) {
            out.push_back(ch);
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x{";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
            out += "}";
        } else {
            out.push_back('\\');
            out.push_back(ch);
        }
    }
    return out;
}

}  // namespace tolvo
