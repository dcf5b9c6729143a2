// Compiled help files: the container, its directory and the /#SYSTEM locale.
#include <cstddef>
#include <cstdint>

#include "files/archive/readers.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = tolvo_fuzz::scratch_path(".chm");
    if (!tolvo_fuzz::write_scratch(path, data, size)) return 0;
    tolvo::DecodeOptions options;
    if (auto adapter = tolvo::read_chm_members(path, options, 1 << 24))
        for (tolvo::NodeId id = 0; id < adapter->nodes().size(); ++id) (void)adapter->metadata(id, "encoding");
    return 0;
}
