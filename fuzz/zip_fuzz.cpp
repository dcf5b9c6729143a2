// The zip reader over arbitrary bytes: the central directory, every local
// header and every member's methods, and the Deflate64 inflater alone.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/zip/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)tolvo::zip::inflate64(bytes, 1 << 20);
    auto reader = tolvo::zip::ZipReader::open_bytes(bytes);
    if (!reader) return 0;
    (void)reader->check_local_headers();
    std::size_t tried = 0;
    for (std::size_t i = 0; i < reader->entries().size() && tried < 64; ++i, ++tried)
        (void)reader->read(i, 1 << 20);
    return 0;
}
