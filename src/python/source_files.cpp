#include "python/source_files.h"

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>

#include "core/encoding.h"
#include "python/binding.h"

namespace tolvo::py {

std::optional<std::string> read_source_file(const std::string& path) {
    // fopen would stop at the NUL and open a different file than was named.
    if (path.find('\0') != std::string::npos) {
        PyFailure::value_error("embedded null byte").raise();
        return std::nullopt;
    }
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (!file) {
        PyFailure::os_error(errno).raise();
        return std::nullopt;
    }
    // Read in one go into storage of the file's size, so a large file is not copied on the way
    // (nor its storage cleared first: fresh memory is paid per byte);
    // whatever the size did not cover (a file that grew, a pipe) is appended as it comes.
    std::string bytes;
    struct stat info {};
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.resize_and_overwrite(static_cast<std::size_t>(info.st_size),
                                   [file](char* data, std::size_t size) { return std::fread(data, 1, size, file); });
    char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) bytes.append(buf, n);
    const int failed = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (failed) {
        PyFailure::os_error(failed).raise();
        return std::nullopt;
    }
    std::expected<DecodedSource, SourceDecodeError> decoded =
        decode_owned_source_text(DecodeOptions{}, path, std::move(bytes));
    if (!decoded) {
        PyFailure{PyExc_OSError, "stream did not contain valid UTF-8", nullptr}.raise();
        return std::nullopt;
    }
    return std::move(decoded->text);
}

}  // namespace tolvo::py
