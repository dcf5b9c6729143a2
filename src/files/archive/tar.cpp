// Tar archives read whole while opening, from the byte stream of their
// compression (libarchive reads only the tar entries, never a filter of its
// own), with the declared member sizes summed against the bound first.
#include <archive_entry.h>

#include <cerrno>
#include <optional>

#include "files/archive/entry_data.h"
#include "files/archive/readers.h"
#include "files/archive/streams.h"

namespace tolvo {

namespace {

// The stream libarchive reads, and its first failure: libarchive takes a
// failure while it tells the format for an empty archive, so the failure
// itself is what the reading reports.
struct StreamSource {
    ByteStream* stream;
    std::optional<std::string> failure;
};

la_ssize_t pull(struct archive* a, void* data, const void** buffer) {
    auto* source = static_cast<StreamSource*>(data);
    std::expected<std::string_view, std::string> chunk = source->stream->next();
    if (!chunk) {
        archive_set_error(a, EIO, "%s", chunk.error().c_str());
        if (!source->failure) source->failure = std::move(chunk.error());
        return -1;
    }
    *buffer = chunk->data();
    return static_cast<la_ssize_t>(chunk->size());
}

// The stream past the tar's end, up to the bound: a compressed stream whose
// end or checksum is missing is damaged even when every member was whole.
void drain(StreamSource& source, std::uint64_t bound) {
    std::uint64_t seen = 0;
    while (!source.failure && seen <= bound) {
        std::expected<std::string_view, std::string> chunk = source.stream->next();
        if (!chunk) source.failure = std::move(chunk.error());
        else if (chunk->empty()) return;
        else seen += chunk->size();
    }
}

ArchiveError io(std::string text) { return ArchiveError{ArchiveError::Kind::Io, std::move(text)}; }

ArchivePtr tar_reader() {
    ArchivePtr a(archive_read_new(), archive_read_free);
    archive_read_support_format_tar(a.get());
    archive_read_support_format_gnutar(a.get());
    archive_read_support_format_empty(a.get());
    return a;
}

std::expected<ArchiveAdapter, ArchiveError> read_entries(struct archive* a, const DecodeOptions& options,
                                                         std::uint64_t bound) {
    MemoryMembers members(options);
    std::uint64_t total = 0;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN) return std::unexpected(io(archive_text(a)));
        // The stored bytes; a name the locale cannot hold comes as UTF-8.
        const char* raw = archive_entry_pathname(entry);
        if (raw == nullptr) raw = archive_entry_pathname_utf8(entry);
        std::expected<std::string, ArchiveError> path = decode_entry_name(options, raw != nullptr ? raw : "");
        if (!path) return std::unexpected(std::move(path.error()));
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFDIR) {
            members.tree().ensure_dir(*path);
            continue;
        }
        if (type != AE_IFREG || archive_entry_hardlink(entry) != nullptr || archive_entry_sparse_count(entry) > 0)
            continue;
        const std::uint64_t declared =
            archive_entry_size_is_set(entry) != 0 ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
        total = add_declared(total, declared);
        if (total > bound) return std::unexpected(ArchiveError{ArchiveError::Kind::TooLarge, *path, bound});
        std::expected<std::string, std::string> content = read_entry_data(a, entry, declared, *path);
        if (!content) return std::unexpected(io(std::move(content.error())));
        members.add(*path, *content, content->size());
    }
    return ArchiveAdapter(std::move(members).finish(), options);
}

std::expected<ArchiveAdapter, ArchiveError> read_xz_tar(const std::string& path, const DecodeOptions& options,
                                                        std::uint64_t bound) {
    const std::uint64_t cap = bound == UINT64_MAX ? bound : bound + 1;
    std::expected<std::string, ArchiveError> bytes = read_file_head(path, cap);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    std::string held = std::move(*bytes);
    const auto [readable, declared] = xz_uncompressed_size(held);
    if (!readable) return std::unexpected(io(std::string(kTruncatedXzText)));
    if (held.size() > bound || declared > bound)
        return std::unexpected(ArchiveError{ArchiveError::Kind::TooLarge, "(xz stream)", bound});
    std::expected<std::string, XzFailure> tar = decode_xz(held, bound);
    if (!tar) {
        if (tar.error().exceeded) return std::unexpected(ArchiveError{ArchiveError::Kind::TooLarge, "(xz stream)", bound});
        return std::unexpected(io(std::move(tar.error().text)));
    }
    held.clear();
    held.shrink_to_fit();
    ArchivePtr a = tar_reader();
    if (archive_read_open_memory(a.get(), tar->data(), tar->size()) != ARCHIVE_OK)
        return std::unexpected(io(archive_text(a.get())));
    return read_entries(a.get(), options, bound);
}

}  // namespace

std::expected<ArchiveAdapter, ArchiveError> read_tar_members(const std::string& path, TarCompression compression,
                                                             const DecodeOptions& options, std::uint64_t bound) {
    if (compression == TarCompression::Xz) return read_xz_tar(path, options, bound);
    const StreamKind kind = compression == TarCompression::Gzip    ? StreamKind::Gzip
                            : compression == TarCompression::Bzip2 ? StreamKind::Bzip2
                            : compression == TarCompression::Zstd  ? StreamKind::Zstd
                                                                   : StreamKind::Plain;
    std::expected<std::unique_ptr<ByteStream>, std::string> stream = open_stream(path, kind);
    if (!stream) return std::unexpected(io(std::move(stream.error())));
    StreamSource source{stream->get(), std::nullopt};
    ArchivePtr a = tar_reader();
    std::expected<ArchiveAdapter, ArchiveError> read =
        archive_read_open(a.get(), &source, nullptr, &pull, nullptr) != ARCHIVE_OK
            ? std::unexpected(io(archive_text(a.get())))
            : read_entries(a.get(), options, bound);
    if (read && kind != StreamKind::Plain) drain(source, bound);
    if (source.failure) return std::unexpected(io(std::move(*source.failure)));
    return read;
}

}  // namespace tolvo
