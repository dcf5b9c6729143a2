#include "open/content_tests.h"

#include <algorithm>
#include <initializer_list>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/target/path_parts.h"
#include "core/text/white_space.h"

namespace tolvo {

namespace {

bool extension_in(std::string_view path, std::initializer_list<std::string_view> names) {
    const std::optional<std::string> extension = lower_extension(path);
    return extension && std::find(names.begin(), names.end(), *extension) != names.end();
}

// Up to `n` first bytes of a regular file; nothing for anything else, so a
// FIFO is never opened (nor its bytes taken) just to be sniffed.
std::string file_prefix(const std::string& path, std::size_t n) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    std::string bytes(n, '\0');
    const ssize_t got = ::read(fd, bytes.data(), n);
    ::close(fd);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

}  // namespace

bool is_data_extension(std::string_view path) {
    return extension_in(path, {"md",   "csv",  "tsv",  "yml",   "vmd",   "vmk",   "xml",    "fb2",    "svg",
                               "htm",  "txt",  "json", "yaml",  "toml",  "lusp",  "musp",   "wusp",   "html",
                               "tolvo", "jsonl", "xhtml", "ndjson", "conllu", "conllup", "markdown"});
}

bool looks_like_archive(const std::string& path) {
    if (extension_in(path, {"gz", "7z", "xz", "zip", "jar", "rar", "tar", "tgz", "txz", "bz2", "zst", "tbz2", "tzst",
                            "odt", "sxw", "mht", "chm", "ofd", "mhtml", "docx", "epub", "hwpx"}))
        return true;
    if (is_data_extension(path)) return false;
    const std::string head = file_prefix(path, 2);
    return head == "\x1F\x8B" || head == "PK";
}

bool looks_like_sqlite(const std::string& path) {
    if (extension_in(path, {"sqlite3", "sqlite", "db"})) return true;
    if (is_data_extension(path)) return false;
    return file_prefix(path, 16) == std::string_view("SQLite format 3\0", 16);
}

bool looks_like_xml(std::string_view path, std::string_view text) {
    return extension_in(path, {"xhtml", "svg", "xml", "fb2"}) || trim_leading_white_space(text).starts_with("<?xml");
}

bool looks_like_html(std::string_view path, std::string_view text) {
    return extension_in(path, {"htm", "html"}) || trim_leading_white_space(text).starts_with('<');
}

bool looks_like_vemra(std::string_view text) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.starts_with("#!") && end != std::string_view::npos) {
        const std::string_view after = text.substr(end + 1);
        line = after.substr(0, after.find('\n'));
    }
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_leading_white_space(line);
    return line.starts_with("@@@!") || line.starts_with("\\\\\\!");
}

std::optional<char> delimiter_for_path(std::string_view path) {
    if (extension_in(path, {"csv"})) return ',';
    if (extension_in(path, {"tsv"})) return '\t';
    return std::nullopt;
}

}  // namespace tolvo
