// 7z and RAR archives through libarchive's format readers, read whole while
// opening with their declared sizes summed against the bound. No password
// is given, so an encrypted member fails the archive.
#include <archive_entry.h>

#include <algorithm>
#include <optional>

#include "files/archive/entry_data.h"
#include "files/archive/readers.h"

namespace tolvo {

namespace {

// The entry's name as text with backslashes as separators: 7z names are
// text already, RAR names are read with invalid UTF-8 replaced.
std::string entry_path(struct archive_entry* entry) {
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = utf8 != nullptr ? utf8 : archive_entry_pathname(entry);
    std::string path = lossy_utf8(raw != nullptr ? raw : "");
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::expected<ArchiveAdapter, ArchiveError> read_with(ArchivePtr a, const std::string& path,
                                                      const DecodeOptions& options, std::uint64_t bound,
                                                      ArchiveError::Kind kind) {
    auto failed = [&](std::string text) { return std::unexpected(ArchiveError{kind, std::move(text)}); };
    if (archive_read_open_filename(a.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) return failed(archive_text(a.get()));
    MemoryMembers members(options);
    std::uint64_t total = 0;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN) return failed(archive_text(a.get()));
        const std::string name = entry_path(entry);
        if (archive_entry_filetype(entry) == AE_IFDIR) {
            members.tree().ensure_dir(name);
            continue;
        }
        const std::uint64_t declared =
            archive_entry_size_is_set(entry) != 0 ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
        total = add_declared(total, declared);
        if (total > bound) return std::unexpected(ArchiveError{ArchiveError::Kind::TooLarge, name, bound});
        std::expected<std::string, std::string> content = read_entry_data(a.get(), entry, declared, name);
        if (!content) return failed(std::move(content.error()));
        members.add(name, *content, kind == ArchiveError::Kind::Rar ? declared : content->size());
    }
    return ArchiveAdapter(std::move(members).finish(), options);
}

}  // namespace

std::expected<ArchiveAdapter, ArchiveError> read_7z_members(const std::string& path, const DecodeOptions& options,
                                                            std::uint64_t bound) {
    if (std::optional<ArchiveError> fault = seven_zip_header_fault(path)) return std::unexpected(std::move(*fault));
    ArchivePtr a(archive_read_new(), archive_read_free);
    archive_read_support_format_7zip(a.get());
    return read_with(std::move(a), path, options, bound, ArchiveError::Kind::SevenZ);
}

// RAR 4 and RAR 5 by libarchive's readers.
std::expected<ArchiveAdapter, ArchiveError> read_rar_members(const std::string& path, const DecodeOptions& options,
                                                             std::uint64_t bound) {
    if (std::optional<std::string> name = rar5_encrypted_member(path)) {
        std::replace(name->begin(), name->end(), '\\', '/');
        return std::unexpected(ArchiveError{ArchiveError::Kind::Rar, *name + ": " + std::string(kEncryptedEntry)});
    }
    ArchivePtr a(archive_read_new(), archive_read_free);
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
    return read_with(std::move(a), path, options, bound, ArchiveError::Kind::Rar);
}

}  // namespace tolvo
