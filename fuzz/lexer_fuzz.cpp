// Query texts through the lexer: it must answer tokens or a query error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/syntax/lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto tokens = tolvo::tokenize(text);
    if (tokens && tokens->tokens.size() != tokens->spans.size()) __builtin_trap();
    if (!tokens) (void)tokens.error().display();
    return 0;
}
