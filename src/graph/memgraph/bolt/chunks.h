// Bolt's framing: a message travels as chunks, each a 16-bit big-endian size
// and that many bytes, and ends with a chunk of size zero. A size-zero chunk
// before any data of a message is a keep-alive and carries nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::bolt {

// Appends the message in chunks of at most 65535 bytes and its end marker.
void append_chunked(std::string_view message, std::string& out);

// The most one message may hold: the web agent's body cap.
inline constexpr std::size_t kMaxMessage = 268'435'456;

// Gathers messages from the bytes of a stream, as they arrive.
class ChunkReader {
public:
    void feed(std::string_view bytes);
    // The next whole message, once its end marker has arrived.
    std::optional<std::string> next();
    // A message grew past kMaxMessage: the stream is out of step and must be dropped.
    bool oversized() const { return oversized_; }

private:
    bool oversized_ = false;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::string message_;  // the chunks of the message in progress
};

}  // namespace tolvo::bolt
