#pragma once

// SipHash-1-3: one compression round per 8-byte block, three finalisation rounds. Keyed maps
// draw their keys per map; digests that must agree across processes use the zero key.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolvo {

class SipHasher13 {
public:
    explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);

    void write(const void* data, std::size_t size);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
    void write_u8(std::uint8_t byte) { write(&byte, 1); }
    // Little-endian, so the bytes fed do not depend on the host.
    void write_u64(std::uint64_t value);

    // The hash of everything written so far; the hasher may be written to further.
    std::uint64_t finish() const;

    // The same machine with other round counts; SipHash-2-4 is (2, 4).
    SipHasher13(std::uint64_t k0, std::uint64_t k1, int compression_rounds, int final_rounds);

private:
    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;
    std::size_t length_ = 0;
    int c_rounds_ = 1;
    int d_rounds_ = 3;
};

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

}  // namespace tolvo
