// Sources in the three translated languages: each must answer query text or
// a translation error. The first byte picks the language.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "translate/translate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr std::string_view languages[] = {"jq", "xpath", "sql"};
    const std::string_view lang = languages[data[0] % 3];
    std::string_view source(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto translated = tolvo::translate_query(source, lang);
    if (!translated && translated.error().empty()) __builtin_trap();
    return 0;
}
