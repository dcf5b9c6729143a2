// The HWP 5 reader over arbitrary bytes: as a whole file, and as one
// section's record stream emitted with empty header maps.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/readers/hwpx/hwp5.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvo::hwp;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)read_hwp5_text(bytes);
    (void)sniff_hwp5(bytes);
    const HeaderMaps header;
    std::vector<HwpNote> notes;
    std::uint64_t counter = 0;
    BlockEmitter emitter;
    emitter.header = &header;
    Hwp5Reading reading{header.para_styles, notes, counter, emitter.budget};
    std::vector<HwpBlock> blocks;
    read_hwp5_section(read_hwp5_records(bytes), reading, blocks);
    for (HwpBlock& block : blocks) emit_block(emitter, std::move(block));
    while (!emitter.list_stack.empty()) close_list_level(emitter);
    (void)tolvo::TextModel::build(std::move(emitter.blocks));
    return 0;
}
