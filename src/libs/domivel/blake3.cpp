#include "libs/domivel/blake3.h"

#include <cstring>
#include <vector>

namespace tolvo::domivel {

namespace {

constexpr std::uint32_t kIv[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                  0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
constexpr std::size_t kSchedule[16] = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};
constexpr std::size_t kBlockLen = 64;
constexpr std::size_t kChunkLen = 1024;
constexpr std::uint32_t kChunkStart = 1;
constexpr std::uint32_t kChunkEnd = 2;
constexpr std::uint32_t kParent = 4;
constexpr std::uint32_t kRoot = 8;

using Words8 = std::array<std::uint32_t, 8>;
using Words16 = std::array<std::uint32_t, 16>;

constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void mix(Words16& s, int a, int b, int c, int d, std::uint32_t x, std::uint32_t y) {
    s[a] = s[a] + s[b] + x;
    s[d] = rotr(s[d] ^ s[a], 16);
    s[c] = s[c] + s[d];
    s[b] = rotr(s[b] ^ s[c], 12);
    s[a] = s[a] + s[b] + y;
    s[d] = rotr(s[d] ^ s[a], 8);
    s[c] = s[c] + s[d];
    s[b] = rotr(s[b] ^ s[c], 7);
}

Words16 compress(const Words8& cv, const Words16& block, std::uint64_t counter, std::uint32_t len,
                 std::uint32_t flags) {
    Words16 s = {cv[0], cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7],
                 kIv[0], kIv[1], kIv[2], kIv[3], static_cast<std::uint32_t>(counter),
                 static_cast<std::uint32_t>(counter >> 32), len, flags};
    Words16 m = block;
    for (int round = 0; round < 7; ++round) {
        mix(s, 0, 4, 8, 12, m[0], m[1]);
        mix(s, 1, 5, 9, 13, m[2], m[3]);
        mix(s, 2, 6, 10, 14, m[4], m[5]);
        mix(s, 3, 7, 11, 15, m[6], m[7]);
        mix(s, 0, 5, 10, 15, m[8], m[9]);
        mix(s, 1, 6, 11, 12, m[10], m[11]);
        mix(s, 2, 7, 8, 13, m[12], m[13]);
        mix(s, 3, 4, 9, 14, m[14], m[15]);
        Words16 permuted;
        for (std::size_t i = 0; i < 16; ++i) permuted[i] = m[kSchedule[i]];
        m = permuted;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        s[i] ^= s[i + 8];
        s[i + 8] ^= cv[i];
    }
    return s;
}

// Up to 64 bytes as little-endian words, zero-padded.
Words16 block_words(std::string_view bytes) {
    unsigned char buffer[kBlockLen] = {};
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    Words16 words;
    for (std::size_t i = 0; i < 16; ++i)
        words[i] = std::uint32_t{buffer[4 * i]} | std::uint32_t{buffer[4 * i + 1]} << 8 |
                   std::uint32_t{buffer[4 * i + 2]} << 16 | std::uint32_t{buffer[4 * i + 3]} << 24;
    return words;
}

// The last compression of a node, held back so the root can be told apart.
struct Output {
    Words8 cv;
    Words16 block;
    std::uint64_t counter;
    std::uint32_t len;
    std::uint32_t flags;

    Words8 chaining_value() const {
        const Words16 s = compress(cv, block, counter, len, flags);
        Words8 out;
        std::memcpy(out.data(), s.data(), sizeof out);
        return out;
    }
};

Output chunk_output(std::string_view chunk, std::uint64_t index) {
    Words8 cv;
    std::memcpy(cv.data(), kIv, sizeof cv);
    std::uint32_t start = kChunkStart;
    while (chunk.size() > kBlockLen) {
        const Words16 s = compress(cv, block_words(chunk.substr(0, kBlockLen)), index, kBlockLen, start);
        std::memcpy(cv.data(), s.data(), sizeof cv);
        chunk.remove_prefix(kBlockLen);
        start = 0;
    }
    return Output{cv, block_words(chunk), index, static_cast<std::uint32_t>(chunk.size()), start | kChunkEnd};
}

Output parent_output(const Words8& left, const Words8& right) {
    Words16 block;
    std::memcpy(block.data(), left.data(), sizeof left);
    std::memcpy(block.data() + 8, right.data(), sizeof right);
    Words8 cv;
    std::memcpy(cv.data(), kIv, sizeof cv);
    return Output{cv, block, 0, kBlockLen, kParent};
}

}  // namespace

Blake3Digest blake3(std::string_view bytes) {
    // Every chunk but the last goes onto the stack of subtree values, merged
    // as soon as a subtree is complete (the count of chunks so far says when).
    std::vector<Words8> stack;
    std::uint64_t index = 0;
    while (bytes.size() > kChunkLen) {
        Words8 cv = chunk_output(bytes.substr(0, kChunkLen), index).chaining_value();
        bytes.remove_prefix(kChunkLen);
        ++index;
        for (std::uint64_t total = index; (total & 1) == 0; total >>= 1) {
            cv = parent_output(stack.back(), cv).chaining_value();
            stack.pop_back();
        }
        stack.push_back(cv);
    }
    Output out = chunk_output(bytes, index);
    while (!stack.empty()) {
        out = parent_output(stack.back(), out.chaining_value());
        stack.pop_back();
    }
    const Words16 s = compress(out.cv, out.block, 0, out.len, out.flags | kRoot);
    Blake3Digest digest;
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<std::uint8_t>(s[i] >> (8 * b));
    return digest;
}

}  // namespace tolvo::domivel
