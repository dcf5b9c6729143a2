#include "core/time/timex/pattern.h"

#include "core/text/pcre2_env.h"

#include <new>

namespace tolvo {
namespace {

// Every rule is a few alternations with short optional parts, so ordinary
// matches take far fewer steps; the bounds only stop a pathological text.
constexpr uint32_t kTimexMatchLimit = 10'000'000;
constexpr uint32_t kTimexDepthLimit = 100'000;
constexpr std::size_t kTimexJitStackMax = 1024 * 1024;

constexpr std::array<std::string_view, kTimexGroupCount> kGroupNames = {
    "y", "M", "mn", "d", "nd", "nt", "nu", "ns", "u", "W", "h", "hs", "m", "p", "od", "o"};

std::string timex_error_text(int code) { return pcre2_error_text(code, "error "); }

pcre2_match_context* timex_match_context() {
  thread_local Pcre2MatchEnv env(Pcre2Limits{kTimexMatchLimit, kTimexDepthLimit, std::nullopt, kTimexJitStackMax});
  return env.get();
}

struct MatchData {
  explicit MatchData(uint32_t pairs) : data(pcre2_match_data_create(pairs, nullptr)) {}
  ~MatchData() {
    if (data) pcre2_match_data_free(data);
  }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
  pcre2_match_data* data;
};

std::size_t char_length_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> TimexPatternMatch::group(TimexGroup g) const {
  for (uint16_t n : pattern_.numbers_[static_cast<std::size_t>(g)]) {
    if (n >= pairs_) continue;
    const std::size_t s = ovector_[2 * n];
    const std::size_t e = ovector_[2 * n + 1];
    if (s != PCRE2_UNSET && e != PCRE2_UNSET && s <= e) return std::pair{s, e};
  }
  return std::nullopt;
}

std::optional<std::string_view> TimexPatternMatch::group_text(TimexGroup g) const {
  const auto r = group(g);
  if (!r) return std::nullopt;
  return subject_.substr(r->first, r->second - r->first);
}

std::expected<TimexPattern, std::string> TimexPattern::compile(std::string_view pattern) {
  int err = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_DUPNAMES, &err, &offset, nullptr);
  if (!code) return std::unexpected(timex_error_text(err) + " at offset " + std::to_string(offset));
  // Machine code where the platform allows; the interpreter otherwise.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);

  TimexPattern out;
  out.text_ = std::string(pattern);
  out.code_ = code;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &out.captures_);
  uint32_t count = 0;
  uint32_t entry = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &count);
  pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entry);
  pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
  for (uint32_t k = 0; k < count && table; ++k) {
    PCRE2_SPTR e = table + static_cast<std::size_t>(k) * entry;
    const auto number = static_cast<uint16_t>((e[0] << 8) | e[1]);
    const std::string_view name(reinterpret_cast<const char*>(e + 2));
    for (std::size_t g = 0; g < kGroupNames.size(); ++g)
      if (kGroupNames[g] == name) out.numbers_[g].push_back(number);
  }
  return out;
}

TimexPattern::TimexPattern(TimexPattern&& other) noexcept
    : text_(std::move(other.text_)),
      code_(other.code_),
      captures_(other.captures_),
      numbers_(std::move(other.numbers_)) {
  other.code_ = nullptr;
}

TimexPattern& TimexPattern::operator=(TimexPattern&& other) noexcept {
  if (this != &other) {
    if (code_) pcre2_code_free(as_pcre2_code(code_));
    text_ = std::move(other.text_);
    code_ = other.code_;
    captures_ = other.captures_;
    numbers_ = std::move(other.numbers_);
    other.code_ = nullptr;
  }
  return *this;
}

TimexPattern::~TimexPattern() {
  if (code_) pcre2_code_free(as_pcre2_code(code_));
}

void TimexPattern::for_each_match(std::string_view subject,
                                  const std::function<void(const TimexPatternMatch&)>& each) const {
  MatchData md(captures_ + 1);
  if (!md.data) throw std::bad_alloc();
  pcre2_match_context* context = timex_match_context();
  const std::size_t pairs = pcre2_get_ovector_count(md.data);
  const std::size_t* ovector = pcre2_get_ovector_pointer(md.data);
  std::size_t from = 0;
  while (from <= subject.size()) {
    // The folded text is well-formed by construction, so the engine need not
    // check it again on every search.
    const int rc = pcre2_match(as_pcre2_code(code_), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                               PCRE2_NO_UTF_CHECK, md.data, context);
    if (rc < 0) return;  // no further match, or a limit reached
    // Groups numbered from rc on took no part.
    const TimexPatternMatch match(*this, subject, ovector, rc == 0 ? pairs : static_cast<std::size_t>(rc));
    each(match);
    if (match.end() > match.start()) {
      from = match.end();
    } else {
      if (match.start() >= subject.size()) return;
      from = match.start() + char_length_at(subject, match.start());
    }
  }
}

std::string timex_escape(std::string_view literal) {
  static constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}";
  std::string out;
  out.reserve(literal.size());
  for (char c : literal) {
    if (kSpecial.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace tolvo
