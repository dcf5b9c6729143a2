// Deflate64: deflate with a 64 KiB window, length code 285 taking 16 extra
// bits over a base of 3, and distance codes 30 and 31. The whole output is
// held, so it is its own window. Canonical Huffman decoding, one bit at a time.
#include <array>
#include <cstdint>

#include "formats/zip/reader.h"

namespace tolvo::zip {

namespace {

constexpr int kMaxBits = 15;

struct Huffman {
    std::array<std::uint16_t, kMaxBits + 1> count{};
    std::array<std::uint16_t, 320> symbol{};
};

constexpr std::array<std::uint16_t, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr std::array<std::uint32_t, 32> kDistanceBase{
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,    49,    65,    97,    129,   193,
    257,  385,  513,  769,  1025, 1537,  2049,  3073,  4097,  6145,  8193,  12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistanceExtra{0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                     7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// Each distance code's range ends where the next one's begins.
static_assert([] {
    for (std::size_t i = 0; i + 1 < kDistanceBase.size(); ++i)
        if (kDistanceBase[i] + (std::uint32_t{1} << kDistanceExtra[i]) != kDistanceBase[i + 1]) return false;
    return kDistanceBase.back() + (std::uint32_t{1} << kDistanceExtra.back()) == 65537;
}());

class Inflater {
public:
    Inflater(std::string_view in, std::uint64_t limit) : in_(in), limit_(limit) {}

    std::expected<std::string, ZipError> run() {
        bool last = false;
        while (!last) {
            const int header = bits(3);
            if (header < 0) return fail("truncated stream");
            last = (header & 1) != 0;
            const int type = header >> 1;
            bool ok = false;
            if (type == 0) ok = stored();
            else if (type == 1) ok = fixed();
            else if (type == 2) ok = dynamic();
            if (!ok) return fail(message_ != nullptr ? message_ : "invalid block type");
        }
        return std::move(out_);
    }

private:
    std::unexpected<ZipError> fail(const char* what) const { return std::unexpected(ZipError{std::string("deflate64: ") + what}); }

    // The next n bits, least significant first; -1 past the end of input.
    int bits(int n) {
        std::uint32_t value = bit_buffer_;
        while (bit_count_ < n) {
            if (pos_ >= in_.size()) return -1;
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in_[pos_++])) << bit_count_;
            bit_count_ += 8;
        }
        bit_buffer_ = n >= 32 ? 0 : value >> n;
        bit_count_ -= n;
        return static_cast<int>(value & ((1U << n) - 1U));
    }

    bool put(char c) {
        if (out_.size() >= limit_) return error("output exceeds the bound");
        out_.push_back(c);
        return true;
    }

    bool error(const char* what) {
        message_ = what;
        return false;
    }

    bool stored() {
        bit_buffer_ = 0;
        bit_count_ = 0;
        if (pos_ + 4 > in_.size()) return error("truncated stored block");
        const unsigned len = static_cast<unsigned char>(in_[pos_]) | (static_cast<unsigned char>(in_[pos_ + 1]) << 8);
        const unsigned nlen = static_cast<unsigned char>(in_[pos_ + 2]) | (static_cast<unsigned char>(in_[pos_ + 3]) << 8);
        pos_ += 4;
        if (len != (~nlen & 0xFFFFU)) return error("stored block length check failed");
        if (pos_ + len > in_.size()) return error("truncated stored block");
        for (unsigned i = 0; i < len; ++i)
            if (!put(in_[pos_ + i])) return false;
        pos_ += len;
        return true;
    }

    static bool build(Huffman& h, const std::uint8_t* lengths, int n) {
        h.count.fill(0);
        for (int i = 0; i < n; ++i) ++h.count[lengths[i]];
        if (h.count[0] == n) return true;
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            left <<= 1;
            left -= h.count[len];
            if (left < 0) return false;
        }
        std::array<std::uint16_t, kMaxBits + 1> offsets{};
        for (int len = 1; len < kMaxBits; ++len) offsets[len + 1] = offsets[len] + h.count[len];
        for (int i = 0; i < n; ++i)
            if (lengths[i] != 0) h.symbol[offsets[lengths[i]]++] = static_cast<std::uint16_t>(i);
        return true;
    }

    int decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            const int bit = bits(1);
            if (bit < 0) return -1;
            code |= bit;
            const int count = h.count[len];
            if (code - count < first) return h.symbol[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        return -2;
    }

    bool codes(const Huffman& lengths, const Huffman& distances) {
        for (;;) {
            const int symbol = decode(lengths);
            if (symbol < 0) return error(symbol == -1 ? "truncated stream" : "invalid code");
            if (symbol < 256) {
                if (!put(static_cast<char>(symbol))) return false;
                continue;
            }
            if (symbol == 256) return true;
            const int li = symbol - 257;
            if (li >= 29) return error("invalid length code");
            const int extra = bits(kLengthExtra[li]);
            if (extra < 0) return error("truncated stream");
            const std::uint64_t length = kLengthBase[li] + static_cast<std::uint64_t>(extra);
            const int di = decode(distances);
            if (di < 0 || di >= 32) return error(di == -1 ? "truncated stream" : "invalid distance code");
            const int dextra = bits(kDistanceExtra[di]);
            if (dextra < 0) return error("truncated stream");
            const std::uint64_t distance = kDistanceBase[di] + static_cast<std::uint64_t>(dextra);
            if (distance > out_.size()) return error("distance too far back");
            for (std::uint64_t i = 0; i < length; ++i)
                if (!put(out_[out_.size() - distance])) return false;
        }
    }

    bool fixed() {
        std::array<std::uint8_t, 320> lengths{};
        for (int i = 0; i < 144; ++i) lengths[i] = 8;
        for (int i = 144; i < 256; ++i) lengths[i] = 9;
        for (int i = 256; i < 280; ++i) lengths[i] = 7;
        for (int i = 280; i < 288; ++i) lengths[i] = 8;
        Huffman lit, dist;
        build(lit, lengths.data(), 288);
        std::array<std::uint8_t, 32> dl{};
        dl.fill(5);
        build(dist, dl.data(), 32);
        return codes(lit, dist);
    }

    bool dynamic() {
        const int nlen = bits(5), ndist = bits(5), ncode = bits(4);
        if (nlen < 0 || ndist < 0 || ncode < 0) return error("truncated stream");
        const int lit_count = nlen + 257, dist_count = ndist + 1;
        static constexpr std::array<std::uint8_t, 19> kOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        std::array<std::uint8_t, 320> lengths{};
        for (int i = 0; i < ncode + 4; ++i) {
            const int v = bits(3);
            if (v < 0) return error("truncated stream");
            lengths[kOrder[i]] = static_cast<std::uint8_t>(v);
        }
        Huffman code_lengths;
        if (!build(code_lengths, lengths.data(), 19)) return error("invalid code lengths");
        lengths.fill(0);
        int index = 0;
        while (index < lit_count + dist_count) {
            int symbol = decode(code_lengths);
            if (symbol < 0) return error(symbol == -1 ? "truncated stream" : "invalid code");
            if (symbol < 16) {
                lengths[index++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t value = 0;
            int repeat = 0;
            if (symbol == 16) {
                if (index == 0) return error("repeat with no previous length");
                value = lengths[index - 1];
                repeat = bits(2);
                if (repeat >= 0) repeat += 3;
            } else if (symbol == 17) {
                repeat = bits(3);
                if (repeat >= 0) repeat += 3;
            } else {
                repeat = bits(7);
                if (repeat >= 0) repeat += 11;
            }
            if (repeat < 0) return error("truncated stream");
            if (index + repeat > lit_count + dist_count) return error("too many code lengths");
            while (repeat-- > 0) lengths[index++] = value;
        }
        if (lengths[256] == 0) return error("no end-of-block code");
        Huffman lit, dist;
        if (!build(lit, lengths.data(), lit_count)) return error("invalid literal lengths");
        if (!build(dist, lengths.data() + lit_count, dist_count)) return error("invalid distance lengths");
        return codes(lit, dist);
    }

    std::string_view in_;
    std::uint64_t limit_;
    std::size_t pos_ = 0;
    std::uint32_t bit_buffer_ = 0;
    int bit_count_ = 0;
    std::string out_;
    const char* message_ = nullptr;
};

}  // namespace

std::expected<std::string, ZipError> inflate64(std::string_view input, std::uint64_t limit) {
    return Inflater(input, limit).run();
}

}  // namespace tolvo::zip
