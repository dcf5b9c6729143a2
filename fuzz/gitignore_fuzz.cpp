// Ignore rules: the text before the first NUL is an ignore file, the text
// after it a path tested as a file and as a directory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/fs/gitignore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view rules = input.substr(0, nul);
    const std::string_view path = nul == std::string_view::npos ? "a/b" : input.substr(nul + 1);
    const auto parsed = tolvo::fs::parse_ignore_rules(rules);
    (void)tolvo::fs::rules_decide(parsed, path, false);
    (void)tolvo::fs::rules_decide(parsed, path, true);
    return 0;
}
