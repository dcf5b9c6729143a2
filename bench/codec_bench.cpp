// Encodes about 50 MB of random bytes (or a given number of MB) as Base64 and
// decodes the text back, and reports the speed in MB/s of input (1 MB = 10^6
// bytes), best of a few runs; OpenSSL's EVP_EncodeBlock and EVP_DecodeBlock,
// the peer, do the same in the same run.
// Usage: codec_bench [megabytes]

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench_input.h"
#include "core/codec/base_encoding.h"

namespace {

template <class Work>
double best_mb_per_s(std::size_t bytes, Work work) {
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, static_cast<double>(bytes) / 1e6 / seconds);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = 50;
    if (argc > 1 && !read_megabytes(argv[1], megabytes)) return 2;
    std::string bytes(megabytes * 1'000'000 / 3 * 3, '\0');
    BenchRandom next;
    for (char& c : bytes) c = static_cast<char>(next());
    const std::string text = tolvo::base64_encode(bytes);

    std::size_t sink = 0;
    const double encode = best_mb_per_s(bytes.size(), [&] { sink += tolvo::base64_encode(bytes).size(); });
    const double decode = best_mb_per_s(text.size(), [&] {
        sink += tolvo::decode_scheme_bytes("base64", text).value_or(std::string()).size();
    });
    std::string peer_out(text.size() + 1, '\0');
    auto* out = reinterpret_cast<unsigned char*>(peer_out.data());
    const double peer_encode = best_mb_per_s(bytes.size(), [&] {
        sink += EVP_EncodeBlock(out, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    });
    const double peer_decode = best_mb_per_s(text.size(), [&] {
        sink += EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    });
    std::printf("base64 encode %zu MB: tolvo %.0f MB/s, openssl %.0f MB/s\n", bytes.size() / 1'000'000, encode,
                peer_encode);
    std::printf("base64 decode %zu MB: tolvo %.0f MB/s, openssl %.0f MB/s (checksum %zu)\n", text.size() / 1'000'000,
                decode, peer_decode, sink);
    return 0;
}
