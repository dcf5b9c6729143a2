#include "graph/memgraph/bolt/chunks.h"

#include <algorithm>

namespace tolvo::bolt {

namespace {

constexpr std::size_t kMaxChunk = 0xFFFF;

void put_chunk_size(std::size_t size, std::string& out) {
    out.push_back(static_cast<char>(size >> 8));
    out.push_back(static_cast<char>(size & 0xFF));
}

}  // namespace

void append_chunked(std::string_view message, std::string& out) {
    while (!message.empty()) {
        const std::size_t size = std::min(message.size(), kMaxChunk);
        put_chunk_size(size, out);
        out.append(message.substr(0, size));
        message.remove_prefix(size);
    }
    put_chunk_size(0, out);
}

void ChunkReader::feed(std::string_view bytes) {
    // Drop what was read once it is most of the buffer, so the buffer stays
    // about the size of what is still unread.
    if (pos_ > 0 && pos_ * 2 >= buffer_.size()) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<std::string> ChunkReader::next() {
    while (buffer_.size() - pos_ >= 2) {
        const std::size_t size = static_cast<unsigned char>(buffer_[pos_]) << 8 | static_cast<unsigned char>(buffer_[pos_ + 1]);
        if (size == 0) {
            pos_ += 2;
            if (message_.empty()) continue;
            std::string out;
            out.swap(message_);
            return out;
        }
        if (message_.size() + size > kMaxMessage) {
            oversized_ = true;
            return std::nullopt;
        }
        if (buffer_.size() - pos_ - 2 < size) return std::nullopt;
        message_.append(buffer_, pos_ + 2, size);
        pos_ += 2 + size;
    }
    return std::nullopt;
}

}  // namespace tolvo::bolt
