#include "core/text/pcre2_env.h"

namespace tolvo {

Pcre2MatchEnv::Pcre2MatchEnv(const Pcre2Limits& limits) {
    ctx_ = pcre2_match_context_create(nullptr);
    if (!ctx_) return;
    pcre2_set_match_limit(ctx_, limits.match);
    pcre2_set_depth_limit(ctx_, limits.depth);
    if (limits.heap_kib) pcre2_set_heap_limit(ctx_, *limits.heap_kib);
    jit_ = pcre2_jit_stack_create(32 * 1024, limits.jit_stack_max, nullptr);
    if (jit_) pcre2_jit_stack_assign(ctx_, nullptr, jit_);
}

Pcre2MatchEnv::~Pcre2MatchEnv() {
    if (ctx_) pcre2_match_context_free(ctx_);
    if (jit_) pcre2_jit_stack_free(jit_);
}

std::string pcre2_error_text(int code, const std::string& fallback) {
    PCRE2_UCHAR buf[256];
    const int n = pcre2_get_error_message(code, buf, sizeof buf);
    if (n < 0) return fallback + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

}  // namespace tolvo
