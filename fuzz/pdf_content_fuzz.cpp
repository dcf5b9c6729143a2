// Content streams through the lexer; a stream it reads to its end must hand
// over the same operators and operands as the object reader's reading.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "../tests/unit/formats/pdf/content_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string stream(reinterpret_cast<const char*>(data), size);
    tolvo::pdf::testing::LogSink ours;
    if (!tolvo::pdf::read_content(stream, ours)) return 0;
    // A reader of its own each time: every reading adds the stream to it.
    const std::unique_ptr<QPDF> reader = tolvo::pdf::testing::quiet_reader();
    tolvo::pdf::testing::LogSink theirs;
    try {
        tolvo::pdf::read_content_with(*reader, stream, theirs);
    } catch (const std::exception&) {
        std::abort();
    }
    if (ours.log != theirs.log) std::abort();
    return 0;
}
