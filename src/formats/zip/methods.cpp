// Reading one member: its compressed bytes, the method's decompressor into
// a buffer that never grows past the declared size, and the CRC-32 check.
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <memory>

#include "core/interrupt/interrupt.h"
#include "formats/zip/reader.h"

namespace tolvo::zip {

namespace {

constexpr std::size_t kChunk = 1 << 16;
constexpr std::size_t kStep = 1 << 20;
// What an xz decoder may allocate: a header naming a larger dictionary is
// refused rather than allocated.
constexpr std::uint64_t kXzMemoryLimit = std::uint64_t{1} << 30;

ZipError methods_error(std::string message) { return ZipError{std::move(message)}; }

// Output for a decompressor: room is made chunk by chunk, never past the
// declared size plus one byte, so that a member longer than it claims is
// seen without holding its excess. Each write gets at most a step of room,
// and before each the user's interrupt is asked: a stop ends the member as
// an overrun does, and reads as the interrupt.
struct Output {
    std::string bytes;
    std::size_t used = 0;
    std::uint64_t declared = 0;
    bool interrupted = false;

    // Room for the next write; empty when the declared size plus one is reached.
    std::pair<char*, std::size_t> room() {
        const std::uint64_t cap = declared + 1;
        if (used == bytes.size()) {
            const std::uint64_t grown = std::min<std::uint64_t>(cap, std::max<std::uint64_t>(used * 2, kChunk));
            bytes.resize(static_cast<std::size_t>(grown));
        }
        interrupted = interrupt_requested();
        return {bytes.data() + used, std::min(bytes.size() - used, kStep)};
    }
    bool over() const { return used > declared || interrupted; }
};

std::expected<void, ZipError> methods_stored(std::string_view in, Output& out) {
    out.bytes.assign(in);
    out.used = in.size();
    return {};
}

std::expected<void, ZipError> inflate_raw(std::string_view in, Output& out) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::unexpected(methods_error("deflate: cannot start"));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT32_MAX));
    std::size_t fed = z.avail_in;
    int status = Z_OK;
    while (status != Z_STREAM_END && !out.over()) {
        if (z.avail_in == 0 && fed < in.size()) {
            const std::size_t next = std::min<std::size_t>(in.size() - fed, UINT32_MAX);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + fed));
            z.avail_in = static_cast<uInt>(next);
            fed += next;
        }
        auto [at, n] = out.room();
        z.next_out = reinterpret_cast<Bytef*>(at);
        z.avail_out = static_cast<uInt>(std::min<std::size_t>(n, UINT32_MAX));
        const uInt before = z.avail_out;
        status = inflate(&z, Z_NO_FLUSH);
        out.used += before - z.avail_out;
        if (status == Z_BUF_ERROR && z.avail_in == 0 && fed == in.size()) break;
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) break;
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END && !out.over()) return std::unexpected(methods_error("deflate: damaged data"));
    return {};
}

std::expected<void, ZipError> bunzip(std::string_view in, Output& out) {
    bz_stream b{};
    if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) return std::unexpected(methods_error("bzip2: cannot start"));
    b.next_in = const_cast<char*>(in.data());
    b.avail_in = static_cast<unsigned>(std::min<std::size_t>(in.size(), UINT32_MAX));
    int status = BZ_OK;
    while (status == BZ_OK && !out.over()) {
        auto [at, n] = out.room();
        b.next_out = at;
        b.avail_out = static_cast<unsigned>(std::min<std::size_t>(n, UINT32_MAX));
        const unsigned before = b.avail_out;
        status = BZ2_bzDecompress(&b);
        out.used += before - b.avail_out;
        if (status == BZ_OK && b.avail_in == 0 && before == b.avail_out) break;
    }
    BZ2_bzDecompressEnd(&b);
    if (status != BZ_STREAM_END && !out.over()) return std::unexpected(methods_error("bzip2: damaged data"));
    return {};
}

std::expected<void, ZipError> run_lzma(lzma_stream& s, std::string_view in, Output& out, const char* what) {
    s.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    s.avail_in = in.size();
    lzma_ret status = LZMA_OK;
    while (status == LZMA_OK && !out.over()) {
        // A raw LZMA1 stream without an end marker stops at its size.
        if (out.used == out.declared && s.avail_in == 0) break;
        auto [at, n] = out.room();
        s.next_out = reinterpret_cast<std::uint8_t*>(at);
        s.avail_out = n;
        status = lzma_code(&s, LZMA_FINISH);
        out.used += n - s.avail_out;
        if (status == LZMA_OK && s.avail_in == 0 && s.avail_out == n) break;
    }
    lzma_end(&s);
    if (status != LZMA_OK && status != LZMA_STREAM_END && !out.over())
        return std::unexpected(methods_error(std::string(what) + ": damaged data"));
    return {};
}

std::expected<void, ZipError> unxz(std::string_view in, Output& out) {
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&s, kXzMemoryLimit, 0) != LZMA_OK) return std::unexpected(methods_error("xz: cannot start"));
    return run_lzma(s, in, out, "xz");
}

// The zip form of LZMA: a version, the properties' length, five property
// bytes, then a raw LZMA1 stream.
std::expected<void, ZipError> unlzma(std::string_view in, Output& out) {
    if (in.size() < 9 || static_cast<unsigned char>(in[2]) != 5 || in[3] != 0)
        return std::unexpected(methods_error("lzma: damaged header"));
    lzma_filter filters[2]{};
    filters[0].id = LZMA_FILTER_LZMA1;
    filters[1].id = LZMA_VLI_UNKNOWN;
    if (lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const std::uint8_t*>(in.data() + 4), 5) !=
        LZMA_OK)
        return std::unexpected(methods_error("lzma: damaged properties"));
    // No dictionary need be larger than the member, whatever the header says.
    auto* lzma1 = static_cast<lzma_options_lzma*>(filters[0].options);
    lzma1->dict_size = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(out.declared, LZMA_DICT_SIZE_MIN, std::max<std::uint32_t>(lzma1->dict_size, LZMA_DICT_SIZE_MIN)));
    lzma_stream s = LZMA_STREAM_INIT;
    const lzma_ret started = lzma_raw_decoder(&s, filters);
    free(filters[0].options);  // NOLINT: liblzma allocates the options with malloc
    if (started != LZMA_OK) return std::unexpected(methods_error("lzma: cannot start"));
    return run_lzma(s, in.substr(9), out, "lzma");
}

std::expected<void, ZipError> unzstd(std::string_view in, Output& out) {
    std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> d(ZSTD_createDStream(), ZSTD_freeDStream);
    if (!d) return std::unexpected(methods_error("zstd: cannot start"));
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    std::size_t status = 1;
    while (!out.over()) {
        auto [at, n] = out.room();
        ZSTD_outBuffer output{at, n, 0};
        status = ZSTD_decompressStream(d.get(), &output, &input);
        out.used += output.pos;
        if (ZSTD_isError(status)) return std::unexpected(methods_error(std::string("zstd: ") + ZSTD_getErrorName(status)));
        if (status == 0 && input.pos == input.size) break;
        if (input.pos == input.size && output.pos < n) break;
    }
    if (status != 0 && !out.over()) return std::unexpected(methods_error("zstd: truncated data"));
    return {};
}

}  // namespace

std::expected<std::string, ZipError> ZipReader::read(std::size_t index, std::uint64_t limit) const {
    if (index >= entries_.size()) return std::unexpected(methods_error("no entry " + std::to_string(index)));
    const ZipEntry& entry = entries_[index];
    if (entry.encrypted()) return std::unexpected(methods_error("encrypted"));
    if (entry.size > limit)
        return std::unexpected(methods_error(std::to_string(entry.size) + " bytes exceed the bound"));
    // Every method stores at most a little more than it holds, so compressed
    // data far beyond the bound is damage and is not read into memory.
    if (entry.compressed > limit + limit / 8 + 65536)
        return std::unexpected(methods_error("compressed size out of proportion to the bound"));
    std::expected<std::uint64_t, ZipError> data = data_offset_of(entry);
    if (!data) return std::unexpected(std::move(data.error()));
    std::string compressed;
    if (auto got = read_at(*data, static_cast<std::size_t>(entry.compressed), compressed); !got)
        return std::unexpected(got.error());
    Output out;
    out.declared = entry.size;
    std::expected<void, ZipError> done;
    switch (entry.method) {
        case 0: done = methods_stored(compressed, out); break;
        case 8: done = inflate_raw(compressed, out); break;
        case 9: {
            std::expected<std::string, ZipError> inflated = inflate64(compressed, entry.size + 1);
            if (!inflated) return std::unexpected(std::move(inflated.error()));
            out.used = inflated->size();
            out.bytes = std::move(*inflated);
            break;
        }
        case 12: done = bunzip(compressed, out); break;
        case 14: done = unlzma(compressed, out); break;
        case 93: done = unzstd(compressed, out); break;
        case 95: done = unxz(compressed, out); break;
        default:
            return std::unexpected(
                methods_error("unsupported compression method " + std::to_string(entry.method)));
    }
    if (out.interrupted) return std::unexpected(methods_error(kInterruptedText));
    if (!done) return std::unexpected(std::move(done.error()));
    if (out.used != entry.size)
        return std::unexpected(methods_error("content is not the declared " + std::to_string(entry.size) + " bytes"));
    out.bytes.resize(out.used);
    const uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(out.bytes.data()), out.bytes.size());
    if (static_cast<std::uint32_t>(crc) != entry.crc) return std::unexpected(methods_error("CRC-32 mismatch"));
    return std::move(out.bytes);
}

}  // namespace tolvo::zip
