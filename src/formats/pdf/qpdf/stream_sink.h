// A pipeline end that counts the bytes a stream gives and keeps them when
// asked, refusing to go past a limit: the reader's own filters stream into
// it, so nothing larger than the limit is ever held.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "formats/pdf/qpdf/qpdf.h"

namespace tolvo::pdf {

class StreamSink final : public Pipeline {
public:
    explicit StreamSink(std::string* keep = nullptr,
                        std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

    void write(unsigned char const* data, size_t len) override;
    void finish() override {}

    // Runs the stream's data through this sink at `level`: whether it decoded. The reader takes
    // any exception a sink throws for a stream that does not decode; running out of memory while
    // the bytes were kept is thrown again here, so that it is never read as such a stream.
    bool pipe(QPDFObjectHandle& stream, qpdf_stream_decode_level_e level);

    std::uint64_t count() const { return count_; }
    bool past_limit() const { return past_limit_; }

private:
    std::string* keep_;
    std::uint64_t limit_;
    std::uint64_t count_ = 0;
    bool past_limit_ = false;
    bool out_of_memory_ = false;
};

// The bytes of the stream's data as stored, before any filter.
std::uint64_t raw_stream_length(QPDFObjectHandle& stream);

}  // namespace tolvo::pdf
