// Regular expressions: a small owner of one compiled pattern.
//
// Patterns are Unicode-aware (\w, \d, \s and \b follow Unicode properties),
// compiled to machine code where the platform allows it, and every match runs
// under match, depth and heap limits, so a pattern or text that comes from
// data cannot hang or exhaust a run: a search that hits a limit ends as a
// failure (`try_search`) or as no match (`search`), and inside a run also as
// the run's failure (`RegexRunBudget`). Subjects that are not valid UTF-8 are
// searched too; invalid bytes simply never match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvo {

struct RegexOptions {
    bool caseless = false;   // (?i)
    bool multiline = false;  // (?m): ^ and $ at line ends
    bool dotall = false;     // (?s): . matches a line feed
    bool extended = false;   // (?x): blanks and # comments ignored
};

// One match over a subject. It refers to the subject text, which must
// outlive it. Offsets are byte offsets into the subject.
class RegexMatch {
public:
    // Number of groups, the whole match (group 0) included.
    std::size_t group_count() const { return offsets_.size() / 2; }
    // Byte range of group i; none when the group took no part in the match.
    std::optional<std::pair<std::size_t, std::size_t>> group_range(std::size_t i) const;
    std::optional<std::string_view> group(std::size_t i) const;
    // The group of that name (the first such group that took part).
    std::optional<std::string_view> named(std::string_view name) const;
    std::size_t start() const { return offsets_[0]; }
    std::size_t end() const { return offsets_[1]; }
    std::string_view text() const { return subject_.substr(start(), end() - start()); }
    // Name of each group by number; empty for unnamed groups and group 0.
    const std::vector<std::string>& group_names() const { return *names_; }

private:
    friend class Regex;
    std::string_view subject_;
    std::vector<std::size_t> offsets_;
    std::shared_ptr<const std::vector<std::string>> names_;
};

class Regex {
public:
    // Compiles the pattern. The error text is the engine's message followed
    // by " at offset N" (a byte offset into the pattern).
    static std::expected<Regex, std::string> compile(std::string_view pattern,
                                                     RegexOptions options = {});

    Regex(Regex&& other) noexcept;
    Regex& operator=(Regex&& other) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;
    ~Regex();

    const std::string& pattern() const { return pattern_; }
    // Capturing groups, group 0 not counted.
    std::size_t capture_count() const { return names_->size() - 1; }
    // Name of each group by number (index 0 is the whole match).
    const std::vector<std::string>& group_names() const { return *names_; }
    std::optional<std::size_t> group_index(std::string_view name) const;

    // The first match at or after byte offset `from`; none on no match or
    // when a limit stopped the search.
    std::optional<RegexMatch> search(std::string_view subject, std::size_t from = 0) const;
    // As search, telling a stopped search (limit reached) from no match.
    std::expected<std::optional<RegexMatch>, std::string> try_search(std::string_view subject,
                                                                     std::size_t from = 0) const;
    bool is_match(std::string_view subject) const { return search(subject).has_value(); }
    // The whole subject matches.
    std::optional<RegexMatch> match_full(std::string_view subject) const;

    // Calls `each` for every non-overlapping match from left to right until
    // it returns false. An empty match is followed by a search that starts
    // one character further. Fails when a limit stopped a search.
    std::expected<void, std::string> for_each_match(
        std::string_view subject, const std::function<bool(const RegexMatch&)>& each) const;
    // All non-overlapping matches; a stopped search ends the list.
    std::vector<RegexMatch> find_all(std::string_view subject) const;

private:
    Regex() = default;
    std::expected<std::optional<RegexMatch>, std::string> run(std::string_view subject,
                                                              std::size_t from,
                                                              std::uint32_t flags) const;
    // pcre2_match under growing step limits, charged to the run's budget.
    int match_bounded(std::string_view subject, std::size_t from, std::uint32_t flags, void* data) const;
    std::string limit_failure(int rc, bool run_budget) const;
    std::string pattern_;
    void* code_ = nullptr;  // pcre2_code_8*
    std::shared_ptr<const std::vector<std::string>> names_;
};

// What the matches of one run may spend together, in the engine's match
// steps, and the first limit one of them reached: a run opens one for its
// length, and the one it replaced comes back when it closes. A search first
// runs under a small step limit, which answers ordinary searches and is not
// charged; one that needs more is tried again under growing limits, each
// charged in full. From the first limit a match of the run reaches (its own
// limits or the run's budget), every later match of the run fails at once.
class RegexRunBudget {
public:
    static constexpr std::uint64_t kSteps = 100'000'000;
    explicit RegexRunBudget(std::uint64_t steps = kSteps);
    ~RegexRunBudget();
    RegexRunBudget(const RegexRunBudget&) = delete;
    RegexRunBudget& operator=(const RegexRunBudget&) = delete;

    // The limit reached: a text that names the pattern and the limit.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    friend class Regex;
    std::uint64_t steps_;
    std::uint64_t remaining_;
    std::optional<std::string> failure_;
    RegexRunBudget* outer_;
};

// The pattern that matches exactly this text.
std::string regex_escape(std::string_view literal);

}  // namespace tolvo
