#include "libs/plexadon/read_text.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include <sys/stat.h>

#include "core/encoding/encoding.h"
#include "core/io/read_file.h"

namespace tolvo::plexadon {

std::expected<std::string, std::string> read_bond_text(const std::filesystem::path& path) {
    using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;
    File file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::unexpected(system_error_text(errno));
    struct stat info {};
    if (fstat(fileno(file.get()), &info) != 0) return std::unexpected(system_error_text(errno));
    if (S_ISDIR(info.st_mode)) return std::unexpected(system_error_text(EISDIR));
    if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
    std::string text;
    char chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        text.append(chunk, got);
        if (got < sizeof chunk) break;
    }
    if (std::ferror(file.get())) return std::unexpected(system_error_text(EIO));
    if (!is_utf8(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return text;
}

}  // namespace tolvo::plexadon
