// Any bytes through the dictionary importer: with an odd first byte the
// rest is split in half into a dictionary and its companion. An import
// gives a dexmira document no deeper than the canonicaliser accepts, or
// fails with the importer's own error form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "libs/vemra/import/dsl/dsl.h"
#include "libs/vemra/kanonizo/nesting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvo::vemra;
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool with_companion = data[0] & 1;
    const std::string_view dictionary = with_companion ? bytes.substr(0, bytes.size() / 2) : bytes;
    auto include = dsl_header(dictionary);
    auto document = with_companion ? import_dsl_with_companion(dictionary, bytes.substr(bytes.size() / 2))
                                   : import_dsl(dictionary);
    if (!include && document) __builtin_trap();
    if (!document) {
        if (!vemra_error_display(document.error()).starts_with("missing or unreadable resource: dsl import: ")) {
            __builtin_trap();
        }
        return 0;
    }
    if (document->dialektos != "dexmira") __builtin_trap();
    if (!check_nesting(document->blocks)) __builtin_trap();
    return 0;
}
