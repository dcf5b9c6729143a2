// Definitions files through comment blanking, the lexer and the statement
// parser: a list of definitions or the first error with its place.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/syntax/library_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto defs = tolvo::validate_defs(text);
    if (!defs) (void)defs.error().display();
    return 0;
}
