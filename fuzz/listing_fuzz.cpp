// Listing pages of the three bucket services: any body either reads as a page or fails with
// a message; a page's keys and prefixes are what the body spelled.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/objstore/pages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    for (auto read : {&tolvo::objstore::read_gcs_page, &tolvo::objstore::read_s3_page,
                      &tolvo::objstore::read_azure_page}) {
        const auto page = read(body);
        if (!page && page.error().empty()) __builtin_trap();
        if (page && page->next_token && page->next_token->empty()) __builtin_trap();
    }
    return 0;
}
