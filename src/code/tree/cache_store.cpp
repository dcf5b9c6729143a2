// Reading and writing cache files: whole-file reads, and writes through a
// private temporary file renamed into place, so that a reader sees a whole
// old file or a whole new one.
#include <cerrno>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "code/tree/ast_cache.h"

namespace tolvo {

namespace {

constexpr int kMostNames = 65'536;

struct CacheSetting {
    bool read = false;
    std::optional<std::string> dir;
};

// The whole file, or none on any failure. The caller checks the contents.
std::optional<std::string> read_whole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> out;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::string bytes;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            if (n == 0) {
                out = std::move(bytes);
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return out;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Every missing directory of the path, each private to the user.
bool make_directories(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string prefix = path.substr(0, at);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::uint64_t os_random() {
    std::uint64_t seed = 0;
    if (::getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed))
        seed = static_cast<std::uint64_t>(::getpid()) ^ reinterpret_cast<std::uintptr_t>(&seed);
    return seed;
}

// A new file of the user's only, under a random name in the directory.
std::optional<std::string> create_temporary(const std::string& dir, int& fd) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::mt19937_64 random(os_random() ^ static_cast<std::uint64_t>(::getpid()));
    std::uniform_int_distribution<int> pick(0, 61);
    for (int attempt = 0; attempt < kMostNames; ++attempt) {
        if (attempt == 3) random.seed(os_random());
        std::string name = dir + "/.tmp";
        for (int i = 0; i < 6; ++i) name.push_back(kAlphabet[pick(random)]);
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return name;
        if (errno != EEXIST && errno != EADDRINUSE) return std::nullopt;
    }
    return std::nullopt;  // too many temporary files exist
}

}  // namespace

bool safe_cache_root(const std::string& dir) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) return errno == ENOENT;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<std::string> read_ast_cache_dir() {
    thread_local CacheSetting setting;
    if (!setting.read) {
        setting.read = true;
        const char* value = std::getenv("TOLVO_AST_CACHE");
        if (value != nullptr && *value != '\0') setting.dir = value;
    }
    if (!setting.dir || !safe_cache_root(*setting.dir)) return std::nullopt;
    return setting.dir;
}

namespace ast_cache {

std::optional<SyntaxArena> load(std::string_view dir, std::uint16_t language_id, const TSLanguage* language,
                                const Sha256Digest& text_digest, std::string_view text) {
    const std::shared_ptr<const GrammarFingerprint> fp = grammar_fingerprint(language_id, language);
    const std::optional<std::string> file = read_whole(cache_path(dir, language_id, *fp, text_digest));
    if (!file) return std::nullopt;
    return decode(*file, language_id, language, sha256(text), text.size());
}

void store(std::string_view dir, const SyntaxArena& arena, std::uint16_t language_id, const TSLanguage* language,
           const Sha256Digest& text_digest, std::uint64_t text_length) {
    const std::optional<std::string> bytes = encode(arena, language_id, language, text_digest, text_length);
    if (!bytes) return;
    const std::shared_ptr<const GrammarFingerprint> fp = grammar_fingerprint(language_id, language);
    const std::string path = cache_path(dir, language_id, *fp, text_digest);
    const std::string parent = path.substr(0, path.rfind('/'));
    if (!make_directories(parent)) return;
    // The root may have been made by someone else since it was checked.
    if (!safe_cache_root(std::string(dir))) return;
    int fd = -1;
    const std::optional<std::string> temporary = create_temporary(parent, fd);
    if (!temporary) return;
    const bool written = write_all(fd, *bytes);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary->c_str(), path.c_str()) != 0) ::unlink(temporary->c_str());
}

}  // namespace ast_cache

}  // namespace tolvo
