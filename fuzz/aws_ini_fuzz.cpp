// The reader of the AWS credentials and config files over any text and section name: a map
// it gives is never empty, and its keys carry no white space at either end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/aws/credentials.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view section = split == std::string_view::npos ? "default" : input.substr(0, split);
    const std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);
    const auto pairs = tolvo::aws::parse_ini_sections(text, section);
    if (pairs && pairs->empty()) __builtin_trap();
    if (pairs)
        for (const auto& [key, value] : *pairs)
            if (!key.empty() && (key.front() == ' ' || key.back() == ' ' || value.starts_with(' '))) __builtin_trap();
    return 0;
}
