#pragma once
// One compiled rule pattern over the regular-expression engine: Unicode
// classes and case folding, Python-style named groups, machine code where
// the platform allows, and the find-all walk the recognizer needs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvo {

// The named groups the recognizer reads.
enum class TimexGroup : uint8_t { y, M, mn, d, nd, nt, nu, ns, u, W, h, hs, m, p, od, o };
inline constexpr std::size_t kTimexGroupCount = 16;

class TimexPattern;

// One match: byte offsets into the searched text.
class TimexPatternMatch {
 public:
  std::size_t start() const { return ovector_[0]; }
  std::size_t end() const { return ovector_[1]; }
  // The range of the first group of that name that took part.
  std::optional<std::pair<std::size_t, std::size_t>> group(TimexGroup g) const;
  std::optional<std::string_view> group_text(TimexGroup g) const;

 private:
  friend class TimexPattern;
  TimexPatternMatch(const TimexPattern& pattern, std::string_view subject, const std::size_t* ovector,
                    std::size_t pairs)
      : pattern_(pattern), subject_(subject), ovector_(ovector), pairs_(pairs) {}
  const TimexPattern& pattern_;
  std::string_view subject_;
  const std::size_t* ovector_;
  std::size_t pairs_;
};

class TimexPattern {
 public:
  // The error is the engine's message and the offset in the pattern.
  static std::expected<TimexPattern, std::string> compile(std::string_view pattern);

  TimexPattern(TimexPattern&& other) noexcept;
  TimexPattern& operator=(TimexPattern&& other) noexcept;
  TimexPattern(const TimexPattern&) = delete;
  TimexPattern& operator=(const TimexPattern&) = delete;
  ~TimexPattern();

  const std::string& text() const { return text_; }

  // Every non-overlapping match in `subject` (well-formed UTF-8) from left to
  // right; after an empty match the search steps one character on. Matches
  // that outgrow the engine's limits end the walk.
  void for_each_match(std::string_view subject, const std::function<void(const TimexPatternMatch&)>& each) const;

 private:
  friend class TimexPatternMatch;
  TimexPattern() = default;
  std::string text_;
  void* code_ = nullptr;  // pcre2_code_8*
  uint32_t captures_ = 0;
  // The group numbers of each name, in pattern order.
  std::array<std::vector<uint16_t>, kTimexGroupCount> numbers_;
};

// The pattern that matches the text literally; blanks are left as they are.
std::string timex_escape(std::string_view literal);

}  // namespace tolvo
