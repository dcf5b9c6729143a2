#include "web/opener.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/encoding/encoding.h"
#include "core/io/read_file.h"
#include "core/syntax/token.h"
#include "core/target/display_target.h"
#include "web/db/postgres_store.h"
#include "web/db/sqlite_store.h"
#include "web/memory/saved_pages.h"

namespace tolvo {

namespace {

constexpr std::string_view kSavedPageOptions = " \xE2\x80\x94 supported: base=, encoding=";
constexpr std::string_view kStoreOptions = " \xE2\x80\x94 supported: base=, encoding=, sslmode=, sslrootcert=";

bool is_postgres(std::string_view path) { return path.starts_with("postgres://") || path.starts_with("postgresql://"); }

// Where a target's options begin: after a PostgreSQL address's authority, so
// that a "?" in its password is no option.
std::size_t options_start(std::string_view target) {
    if (!is_postgres(target)) return target.find('?');
    const std::size_t authority = target.find("://") + 3;
    const std::size_t at = target.rfind('@', target.find('/', authority));
    const std::size_t host = at == std::string_view::npos || at < authority ? authority : at + 1;
    return target.find('?', host);
}

struct WebTarget {
    std::string path;
    std::vector<std::pair<std::string, std::string>> store_settings;
    std::string base;
    std::optional<std::string> encoding;
};

std::expected<WebTarget, std::string> read_target(std::string_view target) {
    const std::size_t question = options_start(target);
    WebTarget out{std::string(target.substr(0, question)), {}, {}, {}};
    if (question == std::string_view::npos) return out;
    const bool postgres = is_postgres(out.path);
    const std::string_view options = target.substr(question + 1);
    // Every piece between "&"s counts, an empty one too ("site?" names the option "").
    for (std::size_t start = 0; start <= options.size();) {
        const std::size_t amp = std::min(options.find('&', start), options.size());
        const std::string_view piece = options.substr(start, amp - start);
        start = amp + 1;
        const std::size_t eq = piece.find('=');
        const std::string_view key = piece.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
        if (postgres && eq != std::string_view::npos && (key == "sslmode" || key == "sslrootcert")) {
            out.store_settings.emplace_back(std::string(key), std::string(value));
            continue;
        }
        // Checked for every location, though only saved pages are decoded.
        if (eq != std::string_view::npos && key == "encoding") {
            if (encoding_for_label(value) == nullptr)
                return std::unexpected("unknown encoding label " + debug_quote_text(value));
            out.encoding = std::string(value);
            continue;
        }
        if (eq != std::string_view::npos && key == "base") {
            out.base = std::string(value);
            continue;
        }
        return std::unexpected("unknown web option " + debug_quote_text(display_target(piece)) +
                               std::string(postgres ? kStoreOptions : kSavedPageOptions));
    }
    return out;
}

bool is_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::expected<WebAdapter, std::string> open_web_target(std::string_view target, ArchiveTest is_archive) {
    std::expected<WebTarget, std::string> read = read_target(target);
    if (!read) return std::unexpected(std::move(read.error()));
    const std::string& path = read->path;
    // Messages name the location alone: the options were checked above.
    const std::string shown = display_target(path);
    if (is_postgres(path)) {
        std::expected<std::unique_ptr<PostgresStore>, std::string> store = PostgresStore::open(path, read->store_settings);
        if (!store) return std::unexpected("opening the site store: " + store.error());
        return WebAdapter::open(std::move(*store));
    }
    const bool directory = is_directory(path);
    if (directory || is_archive(path)) {
        std::expected<DecodeOptions, SourceDecodeError> decoding = decode_options_for_label(read->encoding);
        if (!decoding) return std::unexpected(decoding.error().message());
        std::expected<WebAdapter, std::string> opened = directory ? open_saved_directory(path, read->base, *decoding)
                                                                  : open_saved_archive(path, read->base, *decoding);
        if (!opened) return std::unexpected("reading " + shown + " as a site: " + opened.error());
        return opened;
    }
    const std::size_t dot = path.rfind('.');
    const std::string_view extension =
        dot == std::string::npos || path.find('/', dot) != std::string::npos ? std::string_view() : std::string_view(path).substr(dot + 1);
    if (extension == "db" || extension == "sqlite" || extension == "sqlite3") {
        std::expected<std::unique_ptr<SqliteStore>, std::string> store = SqliteStore::open(path);
        if (!store) return std::unexpected("opening " + shown + " as a site store: " + store.error());
        return WebAdapter::open(std::move(*store));
    }
    return std::unexpected("web: takes a directory of pages, an archive of them, or a site.db store, not " + shown);
}

}  // namespace tolvo
