// The decompressed byte streams a tar is read from: the file itself, or a
// gzip (first member only), bzip2 or zstd decoder over it, pulled a chunk at
// a time.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tolvo {

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // The next chunk; empty at the end; an error text when the data is damaged.
    virtual std::expected<std::string_view, std::string> next() = 0;
};

enum class StreamKind : std::uint8_t { Plain, Gzip, Bzip2, Zstd };

// Opens the file and a decoder of that kind over it; the system's error text
// when the file cannot be opened.
std::expected<std::unique_ptr<ByteStream>, std::string> open_stream(const std::string& path, StreamKind kind);

// An xz stream that ends before its end.
inline constexpr std::string_view kTruncatedXzText = "truncated xz stream";

// The whole xz stream decoded, at most `limit` bytes of it; `exceeded` tells
// an output past the limit from damaged data.
struct XzFailure {
    bool exceeded = false;
    std::string text;
};
std::expected<std::string, XzFailure> decode_xz(std::string_view bytes, std::uint64_t limit);

}  // namespace tolvo
