// 7z and RAR archives through their format readers: the first byte picks
// the reader, the rest is the file.
#include <cstddef>
#include <cstdint>

#include "files/archive/readers.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string& path = tolvo_fuzz::scratch_path(".a7");
    if (!tolvo_fuzz::write_scratch(path, data + 1, size - 1)) return 0;
    tolvo::DecodeOptions options;
    auto adapter = (data[0] & 1) ? tolvo::read_rar_members(path, options, 1 << 24)
                                 : tolvo::read_7z_members(path, options, 1 << 24);
    if (adapter) (void)adapter->metadata(0, "n-entries");
    return 0;
}
