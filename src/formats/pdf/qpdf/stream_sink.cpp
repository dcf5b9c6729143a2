#include "formats/pdf/qpdf/stream_sink.h"

#include <new>
#include <stdexcept>

namespace tolvo::pdf {

StreamSink::StreamSink(std::string* keep, std::uint64_t limit)
    : Pipeline("tolvo stream sink", nullptr), keep_(keep), limit_(limit) {}

// Throwing stops the reader's filters at once; it catches the exception
// and reports the stream as not decoded, and `past_limit` says why.
void StreamSink::write(unsigned char const* data, size_t len) {
    if (len > limit_ - count_) {
        past_limit_ = true;
        throw std::length_error("stream data past the limit");
    }
    count_ += len;
    if (!keep_) return;
    try {
        keep_->append(reinterpret_cast<const char*>(data), len);
    } catch (const std::bad_alloc&) {
        out_of_memory_ = true;
        throw;
    }
}

bool StreamSink::pipe(QPDFObjectHandle& stream, qpdf_stream_decode_level_e level) {
    const bool done = stream.pipeStreamData(this, 0, level, true, false);
    if (out_of_memory_) throw std::bad_alloc();
    return done;
}

std::uint64_t raw_stream_length(QPDFObjectHandle& stream) {
    StreamSink sink;
    sink.pipe(stream, qpdf_dl_none);
    return sink.count();
}

}  // namespace tolvo::pdf
