#include "python/source_files.h"

#include <cerrno>
#include <cstdio>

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
    std::string bytes;
    char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) bytes.append(buf, n);
    const int failed = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (failed) {
        PyFailure::os_error(failed).raise();
        return std::nullopt;
    }
    std::expected<DecodedSource, SourceDecodeError> decoded = decode_source_text(DecodeOptions{}, path, bytes);
    if (!decoded) {
        PyFailure{PyExc_OSError, "stream did not contain valid UTF-8", nullptr}.raise();
        return std::nullopt;
    }
    return std::move(decoded->text);
}

}  // namespace tolvo::py
