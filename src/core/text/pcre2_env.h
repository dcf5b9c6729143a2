// What every unit that drives PCRE2 itself shares: a match context with its
// limits and a machine stack for compiled patterns, and the library's error
// texts.
#pragma once

#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tolvo {

struct Pcre2Limits {
    std::uint32_t match;                  // backtracking steps
    std::uint32_t depth;                  // nesting depth of backtracking frames
    std::optional<std::uint32_t> heap_kib;  // the heap those frames may take; none keeps PCRE2's
    std::size_t jit_stack_max;            // the machine stack of compiled patterns
};

// One match context and its machine stack; a unit keeps one a thread, made on
// first use. `get` is null when PCRE2 could not make the context.
class Pcre2MatchEnv {
public:
    explicit Pcre2MatchEnv(const Pcre2Limits& limits);
    ~Pcre2MatchEnv();
    Pcre2MatchEnv(const Pcre2MatchEnv&) = delete;
    Pcre2MatchEnv& operator=(const Pcre2MatchEnv&) = delete;
    pcre2_match_context* get() const { return ctx_; }

private:
    pcre2_match_context* ctx_ = nullptr;
    pcre2_jit_stack* jit_ = nullptr;
};

// A compiled pattern that a unit's header holds as `void*`, so that its includers need not see PCRE2.
inline pcre2_code* as_pcre2_code(void* p) { return static_cast<pcre2_code*>(p); }

// PCRE2's message for an error code; `fallback` + the code when it has none.
std::string pcre2_error_text(int code, const std::string& fallback);

}  // namespace tolvo
