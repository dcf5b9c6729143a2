#include "core/text/quote_marks.h"

namespace tolvo {
namespace {

constexpr std::string_view kLeftQuote = "\u201C";
constexpr std::string_view kRightQuote = "\u201D";

std::size_t quote_at_start(std::string_view text) {
    if (text.starts_with('"')) return 1;
    if (text.starts_with(kLeftQuote) || text.starts_with(kRightQuote)) return kLeftQuote.size();
    return 0;
}

std::size_t quote_at_end(std::string_view text) {
    if (text.ends_with('"')) return 1;
    if (text.ends_with(kLeftQuote) || text.ends_with(kRightQuote)) return kLeftQuote.size();
    return 0;
}

}  // namespace

std::string_view trim_quote_marks(std::string_view text) {
    while (std::size_t n = quote_at_start(text)) text.remove_prefix(n);
    while (std::size_t n = quote_at_end(text)) text.remove_suffix(n);
    return text;
}

std::string with_trailing_slash(std::optional<std::string_view> text, std::string_view fallback) {
    if (!text) return std::string(fallback);
    std::string out(*text);
    out += '/';
    return out;
}

}  // namespace tolvo
