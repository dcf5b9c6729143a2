// Tar archives in every stream: the first byte picks plain, gzip, xz, bzip2
// or zstd, the rest is the file; the xz index reader sees every input too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/archive/readers.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    (void)tolvo::xz_uncompressed_size(rest);
    const std::string& path = tolvo_fuzz::scratch_path(".tar");
    if (!tolvo_fuzz::write_scratch(path, data + 1, size - 1)) return 0;
    const auto kind = static_cast<tolvo::TarCompression>(data[0] % 5);
    tolvo::DecodeOptions options;
    if (auto adapter = tolvo::read_tar_members(path, kind, options, 1 << 24))
        for (tolvo::NodeId id = 0; id < adapter->nodes().size(); ++id) (void)adapter->default_value(id);
    return 0;
}
