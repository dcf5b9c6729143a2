// URL texts: a text that parses serializes to a URL that parses again to the same text, with
// and without the first text as a base.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/url/link_target.h"
#include "core/url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<tolvo::Url> url = tolvo::parse_url(text);
    if (url) {
        const std::string once = tolvo::serialize_url(*url);
        const std::optional<tolvo::Url> again = tolvo::parse_url(once);
        if (!again || tolvo::serialize_url(*again) != once) __builtin_trap();
        // The text read against itself as a base.
        if (const std::optional<tolvo::Url> joined = tolvo::parse_url(text, &*url)) {
            const std::string j = tolvo::serialize_url(*joined);
            const std::optional<tolvo::Url> back = tolvo::parse_url(j);
            if (!back || tolvo::serialize_url(*back) != j) __builtin_trap();
        }
    }
    (void)tolvo::normalize_link_target(text);
    return 0;
}
