#include "core/value/siphash.h"

namespace tolvo {

namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
    std::uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    }
};

}  // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1) : SipHasher13(k0, k1, 1, 3) {}

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1, int compression_rounds, int final_rounds)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL),
      c_rounds_(compression_rounds),
      d_rounds_(final_rounds) {}

void SipHasher13::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    SipState s{v0_, v1_, v2_, v3_};
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t slot = length_ % 8;
        tail_ |= static_cast<std::uint64_t>(bytes[i]) << (8 * slot);
        ++length_;
        if (slot == 7) {
            s.v3 ^= tail_;
            for (int r = 0; r < c_rounds_; ++r) s.round();
            s.v0 ^= tail_;
            tail_ = 0;
        }
    }
    v0_ = s.v0; v1_ = s.v1; v2_ = s.v2; v3_ = s.v3;
}

void SipHasher13::write_u64(std::uint64_t value) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    write(bytes, 8);
}

std::uint64_t SipHasher13::finish() const {
    SipState s{v0_, v1_, v2_, v3_};
    const std::uint64_t b = (static_cast<std::uint64_t>(length_ & 0xff) << 56) | tail_;
    s.v3 ^= b;
    for (int r = 0; r < c_rounds_; ++r) s.round();
    s.v0 ^= b;
    s.v2 ^= 0xff;
    for (int r = 0; r < d_rounds_; ++r) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
    SipHasher13 hasher(k0, k1);
    hasher.write(bytes);
    return hasher.finish();
}

}  // namespace tolvo
