#include "files/archive/streams.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "core/interrupt/interrupt.h"

namespace tolvo {

namespace {

constexpr std::size_t kChunk = 1 << 16;

class FileStream : public ByteStream {
public:
    explicit FileStream(int fd) : fd_(fd), buffer_(kChunk, '\0') {}
    ~FileStream() override { ::close(fd_); }
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    std::expected<std::string_view, std::string> next() override {
        ssize_t got = 0;
        do {
            got = ::read(fd_, buffer_.data(), buffer_.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0) return std::unexpected(std::string(std::strerror(errno)));
        return std::string_view(buffer_.data(), static_cast<std::size_t>(got));
    }

private:
    int fd_;
    std::string buffer_;
};

// A decoder that turns the file's chunks into output chunks; `Step` feeds
// what input is held and reports how much output it made.
class DecodedStream : public ByteStream {
public:
    DecodedStream(std::unique_ptr<ByteStream> file, const char* name)
        : file_(std::move(file)), out_(kChunk, '\0'), name_(name) {}

    std::expected<std::string_view, std::string> next() override {
        // A chunk of decoding takes long enough to ask each time.
        if (interrupt_requested()) return std::unexpected(std::string(kInterruptedText));
        while (!finished_) {
            if (input_.empty() && !input_ended_) {
                std::expected<std::string_view, std::string> chunk = file_->next();
                if (!chunk) return std::unexpected(std::move(chunk.error()));
                input_ = *chunk;
                input_ended_ = chunk->empty();
            }
            std::size_t made = 0;
            std::expected<void, std::string> stepped = step(made);
            if (!stepped) return std::unexpected(std::move(stepped.error()));
            if (made > 0) return std::string_view(out_.data(), made);
            if (input_ended_ && input_.empty() && !finished_)
                return std::unexpected("truncated " + std::string(name_) + " stream");
        }
        return std::string_view();
    }

protected:
    // Decodes from `input_` into `out_`, consuming input; sets `finished_` at the stream's end.
    virtual std::expected<void, std::string> step(std::size_t& made) = 0;

    std::unique_ptr<ByteStream> file_;
    std::string out_;
    std::string_view input_;
    bool input_ended_ = false;
    bool finished_ = false;

private:
    const char* name_;
};

class GzipStream final : public DecodedStream {
public:
    explicit GzipStream(std::unique_ptr<ByteStream> file) : DecodedStream(std::move(file), "gzip") {
        started_ = inflateInit2(&z_, 16 + MAX_WBITS) == Z_OK;
    }
    ~GzipStream() override {
        if (started_) inflateEnd(&z_);
    }
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

private:
    std::expected<void, std::string> step(std::size_t& made) override {
        if (!started_) return std::unexpected(std::string("gzip: cannot start"));
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input_.data()));
        z_.avail_in = static_cast<uInt>(input_.size());
        z_.next_out = reinterpret_cast<Bytef*>(out_.data());
        z_.avail_out = static_cast<uInt>(out_.size());
        const int status = inflate(&z_, Z_NO_FLUSH);
        made = out_.size() - z_.avail_out;
        input_.remove_prefix(input_.size() - z_.avail_in);
        // Only the first gzip member is read; what follows it is left alone.
        if (status == Z_STREAM_END) finished_ = true;
        else if (status != Z_OK && status != Z_BUF_ERROR)
            return std::unexpected(std::string("gzip: ") + (z_.msg != nullptr ? z_.msg : "damaged data"));
        return {};
    }

    z_stream z_{};
    bool started_ = false;
};

class Bzip2Stream final : public DecodedStream {
public:
    explicit Bzip2Stream(std::unique_ptr<ByteStream> file) : DecodedStream(std::move(file), "bzip2") {
        started_ = BZ2_bzDecompressInit(&b_, 0, 0) == BZ_OK;
    }
    ~Bzip2Stream() override {
        if (started_) BZ2_bzDecompressEnd(&b_);
    }
    Bzip2Stream(const Bzip2Stream&) = delete;
    Bzip2Stream& operator=(const Bzip2Stream&) = delete;

private:
    std::expected<void, std::string> step(std::size_t& made) override {
        if (!started_) return std::unexpected(std::string("bzip2: cannot start"));
        b_.next_in = const_cast<char*>(input_.data());
        b_.avail_in = static_cast<unsigned>(input_.size());
        b_.next_out = out_.data();
        b_.avail_out = static_cast<unsigned>(out_.size());
        const int status = BZ2_bzDecompress(&b_);
        made = out_.size() - b_.avail_out;
        input_.remove_prefix(input_.size() - b_.avail_in);
        if (status == BZ_STREAM_END) finished_ = true;
        else if (status != BZ_OK) return std::unexpected("bzip2: damaged data (error " + std::to_string(status) + ")");
        return {};
    }

    bz_stream b_{};
    bool started_ = false;
};

class ZstdStream final : public DecodedStream {
public:
    explicit ZstdStream(std::unique_ptr<ByteStream> file) : DecodedStream(std::move(file), "zstd"), d_(ZSTD_createDStream()) {}
    ~ZstdStream() override { ZSTD_freeDStream(d_); }
    ZstdStream(const ZstdStream&) = delete;
    ZstdStream& operator=(const ZstdStream&) = delete;

private:
    std::expected<void, std::string> step(std::size_t& made) override {
        if (d_ == nullptr) return std::unexpected(std::string("zstd: cannot start"));
        ZSTD_inBuffer in{input_.data(), input_.size(), 0};
        ZSTD_outBuffer out{out_.data(), out_.size(), 0};
        const std::size_t status = ZSTD_decompressStream(d_, &out, &in);
        if (ZSTD_isError(status)) return std::unexpected(std::string("zstd: ") + ZSTD_getErrorName(status));
        made = out.pos;
        input_.remove_prefix(in.pos);
        // A call with nothing to read and nothing made says nothing of the frame
        // (after a frame's end it asks for the next frame's header).
        if (in.pos > 0 || out.pos > 0) frame_done_ = status == 0;
        if (input_ended_ && input_.empty() && frame_done_ && made == 0) finished_ = true;
        return {};
    }

    ZSTD_DStream* d_;
    bool frame_done_ = false;
};

}  // namespace

std::expected<std::unique_ptr<ByteStream>, std::string> open_stream(const std::string& path, StreamKind kind) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    auto file = std::make_unique<FileStream>(fd);
    switch (kind) {
        case StreamKind::Plain: return file;
        case StreamKind::Gzip: return std::make_unique<GzipStream>(std::move(file));
        case StreamKind::Bzip2: return std::make_unique<Bzip2Stream>(std::move(file));
        case StreamKind::Zstd: return std::make_unique<ZstdStream>(std::move(file));
    }
    return file;
}

std::expected<std::string, XzFailure> decode_xz(std::string_view bytes, std::uint64_t limit) {
    lzma_stream s = LZMA_STREAM_INIT;
    // A header naming a dictionary past this is refused rather than allocated.
    if (lzma_stream_decoder(&s, std::uint64_t{1} << 30, LZMA_CONCATENATED) != LZMA_OK)
        return std::unexpected(XzFailure{false, "xz: cannot start"});
    s.next_in = reinterpret_cast<const std::uint8_t*>(bytes.data());
    s.avail_in = bytes.size();
    std::string out;
    std::string chunk(kChunk, '\0');
    lzma_ret status = LZMA_OK;
    while (status == LZMA_OK) {
        s.next_out = reinterpret_cast<std::uint8_t*>(chunk.data());
        s.avail_out = chunk.size();
        status = lzma_code(&s, LZMA_FINISH);
        const std::size_t made = chunk.size() - s.avail_out;
        if (out.size() + made > limit) {
            lzma_end(&s);
            return std::unexpected(XzFailure{true, "decompressed stream exceeds the bound"});
        }
        out.append(chunk.data(), made);
    }
    lzma_end(&s);
    // With the whole input given, the decoder asking for more means the file ends early.
    if (status == LZMA_BUF_ERROR) return std::unexpected(XzFailure{false, std::string(kTruncatedXzText)});
    if (status != LZMA_STREAM_END) return std::unexpected(XzFailure{false, "xz: damaged data (error " + std::to_string(status) + ")"});
    return out;
}

}  // namespace tolvo
