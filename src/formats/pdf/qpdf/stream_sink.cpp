#include "formats/pdf/qpdf/stream_sink.h"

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
    if (keep_) keep_->append(reinterpret_cast<const char*>(data), len);
}

std::uint64_t raw_stream_length(QPDFObjectHandle& stream) {
    StreamSink sink;
    stream.pipeStreamData(&sink, 0, qpdf_dl_none, true, false);
    return sink.count();
}

}  // namespace tolvo::pdf
