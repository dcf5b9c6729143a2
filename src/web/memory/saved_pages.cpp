#include "web/memory/saved_pages.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/io/read_file.h"
#include "core/io/walk_entry.h"
#include "files/archive/archive.h"
#include "web/memory/memory_store.h"
#include "web/memory/page_reading.h"

namespace tolvo {

namespace {

std::string pages_too_large() { return "the saved pages exceed " + std::to_string(kSavedPagesBound) + " bytes"; }

std::string lossy_name(std::string_view bytes) {
    if (is_utf8(bytes)) return std::string(bytes);
    return decode_with_encoding(bytes, utf8_encoding(), EncodingChoice::Label).text;
}

std::expected<std::vector<std::string>, std::string> list_names(const std::string& dir) {
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) return std::unexpected(dir + ": " + system_error_text(errno));
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(handle);
        if (entry == nullptr) break;
        names.emplace_back(entry->d_name);
    }
    const int error = errno;
    ::closedir(handle);
    if (error != 0) return std::unexpected(dir + ": " + system_error_text(error));
    // Byte order of the names, as the file system gives them.
    std::sort(names.begin(), names.end());
    return names;
}

std::unique_ptr<MemoryStore> build_store(std::vector<SavedFile> files, const std::string& base,
                                         std::optional<std::string> snapshot) {
    return MemoryStore::build(std::move(files), BuildOptions{base, std::move(snapshot)});
}

}  // namespace

std::expected<WebAdapter, std::string> open_saved_directory(const std::string& path, const std::string& base,
                                                            const DecodeOptions& decoding) {
    struct Pending {
        std::string full;
        std::string relative;
    };
    std::vector<Pending> stack{{path, ""}};
    // Links are never descended into, so the walk stays inside and ends.
    const std::optional<std::string> root = canonical_path(path);
    if (!root) return std::unexpected(path + ": " + system_error_text(errno));
    std::vector<SavedFile> files;
    std::uint64_t total = 0;
    while (!stack.empty()) {
        const Pending dir = std::move(stack.back());
        stack.pop_back();
        std::expected<std::vector<std::string>, std::string> names = list_names(dir.full);
        if (!names) return std::unexpected(std::move(names.error()));
        for (const std::string& raw : *names) {
            if (raw.starts_with('.')) continue;
            const std::string full = dir.full + "/" + raw;
            const std::string relative = dir.relative.empty() ? lossy_name(raw) : dir.relative + "/" + lossy_name(raw);
            const WalkEntry kind = walk_entry(full, *root);
            if (kind == WalkEntry::Folder) {
                stack.push_back({full, relative});
                continue;
            }
            if (kind != WalkEntry::File || !has_page_extension(relative)) continue;
            struct stat entry {};
            if (::stat(full.c_str(), &entry) != 0) return std::unexpected(full + ": " + system_error_text(errno));
            if (static_cast<std::uint64_t>(entry.st_size) > kSavedPagesBound - total) return std::unexpected(pages_too_large());
            std::expected<std::string, FileReadError> bytes = read_file_bytes(full, kSavedPagesBound - total);
            if (!bytes) {
                if (bytes.error().kind == FileReadError::Kind::TooLarge) return std::unexpected(pages_too_large());
                return std::unexpected(full + ": " + bytes.error().message());
            }
            total += bytes->size();
            std::expected<DecodedSource, SourceDecodeError> text =
                decode_owned_source_text(decoding, relative, std::move(*bytes));
            if (!text) return std::unexpected(full + ": " + text.error().message());
            files.push_back(SavedFile{relative, std::move(text->text)});
        }
    }
    struct stat top {};
    std::optional<std::string> snapshot;
    if (::stat(path.c_str(), &top) == 0 && top.st_mtime >= 0) snapshot = std::to_string(top.st_mtime);
    return WebAdapter::open(build_store(std::move(files), base, std::move(snapshot)));
}

std::expected<WebAdapter, std::string> open_saved_archive(const std::string& path, const std::string& base,
                                                          const DecodeOptions& decoding) {
    std::expected<ArchiveAdapter, ArchiveError> archive = open_archive(path, decoding);
    if (!archive) return std::unexpected(archive.error().message());
    for (const std::string& member : archive_undecodable_members(*archive))
        if (has_page_extension(member))
            return std::unexpected(ArchiveError{ArchiveError::Kind::Undecoded, member}.message());
    std::vector<SavedFile> files;
    std::uint64_t total = 0;
    for (auto& [member, text] : archive_member_texts(*archive)) {
        total += text.size();
        if (total > kSavedPagesBound) return std::unexpected(pages_too_large());
        files.push_back(SavedFile{std::move(member), std::move(text)});
    }
    return WebAdapter::open(build_store(std::move(files), base, std::nullopt));
}

}  // namespace tolvo
