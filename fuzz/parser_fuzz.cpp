// Query texts through the lexer and the parser: a tree or a query error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/syntax/parse/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto query = tolvo::parse_query_text(text);
    if (!query) (void)query.error().display();
    return 0;
}
