// Time expressions in any text: the first byte picks the locale, the rest is the text. Every
// record must name characters of the input in order, without overlaps, and its text must be the
// input's own characters at its position.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/syntax/lexer.h"
#include "core/time/timex/fold.h"
#include "core/time/timex/timex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::array<std::string_view, 12> kLocales = {"en", "de", "fr", "es", "it", "pt",
                                                                  "ru", "tr", "ar", "zh", "ja", "xx"};
    if (size == 0) return 0;
    const std::string_view locale = kLocales[data[0] % kLocales.size()];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto found = tolvo::recognize_timex(text, locale, tolvo::is_alphanumeric);
    if (locale == "xx") {
        if (found) __builtin_trap();
        return 0;
    }
    if (!found) __builtin_trap();
    const std::vector<std::size_t> starts = tolvo::char_start_offsets(text, true);
    std::uint64_t next = 0;
    for (const tolvo::TimexMatch& m : *found) {
        if (m.at < next || m.text.empty() || m.at >= starts.size() - 1) __builtin_trap();
        const std::size_t from = starts[m.at];
        if (text.substr(from, m.text.size()) != m.text) __builtin_trap();
        next = m.at + tolvo::char_start_offsets(m.text, false).size();
        if (next > starts.size() - 1) __builtin_trap();
        if (m.kind != tolvo::TimexKind::Vague && !m.value) __builtin_trap();
    }
    return 0;
}
