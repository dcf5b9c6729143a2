#include "core/io/read_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "core/interrupt/interrupt.h"
#include "core/interrupt/wait.h"
#include "core/target/display_target.h"
#include "core/target/path_parts.h"
#include "core/text/ascii_case.h"

namespace tolvo {

namespace {

constexpr std::uint64_t kDefaultSizeCap = std::uint64_t{1} << 32;
constexpr std::size_t kFirstChunk = 64 * 1024;
constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;

// At most this much in one read: the user's stop is asked between two.
constexpr std::size_t kReadSlice = std::size_t{16} << 20;

FileReadError system_error(int error_number) { return FileReadError{FileReadError::Kind::System, error_number, 0, {}}; }

FileReadError interrupted() { return FileReadError{FileReadError::Kind::Interrupted, 0, 0, {}}; }

// Waits until fd (a FIFO, a pipe, a terminal) has bytes or its writers are
// gone, asking the interrupt between slices.
std::expected<void, FileReadError> wait_readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    const WaitOutcome waited = wait_interruptibly(&entry, 1, wait_deadline(std::numeric_limits<std::uint64_t>::max()));
    if (waited.end == WaitEnd::Interrupted) return std::unexpected(interrupted());
    if (waited.end == WaitEnd::Failed) return std::unexpected(system_error(waited.error_number));
    return {};
}

// Reads fd to its end into storage that grows geometrically, never past one
// byte over the cap, so a source that never ends costs at most the cap.
// `wait`: fd may have no bytes yet (not a regular file), and is waited on.
std::expected<std::string, FileReadError> read_all(int fd, std::uint64_t size_hint, std::uint64_t cap, bool wait) {
    const std::uint64_t limit = std::min<std::uint64_t>(cap, std::string().max_size() - 1) + 1;
    std::string bytes;
    // One byte beyond the expected size, so the read that sees the end
    // needs no growth.
    bytes.reserve(static_cast<std::size_t>(std::min(size_hint + 1, limit)));
    advise_huge_pages(bytes.data(), bytes.capacity());
    while (true) {
        if (interrupt_requested()) return std::unexpected(interrupted());
        if (wait) {
            if (auto ready = wait_readable(fd); !ready) return std::unexpected(ready.error());
        }
        if (bytes.size() == bytes.capacity()) {
            const std::uint64_t wanted = std::max<std::uint64_t>(kFirstChunk, std::uint64_t{bytes.size()} * 2);
            bytes.reserve(static_cast<std::size_t>(std::min(wanted, limit)));
            advise_huge_pages(bytes.data(), bytes.capacity());
        }
        const std::size_t had = bytes.size();
        const std::size_t room = std::min(bytes.capacity() - had, kReadSlice);
        ssize_t got = 0;
        bytes.resize_and_overwrite(had + room, [&](char* data, std::size_t) {
            got = ::read(fd, data + had, room);
            return had + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
        });
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return std::unexpected(system_error(errno));
        }
        if (got == 0) return bytes;
        if (bytes.size() > cap) return std::unexpected(FileReadError{FileReadError::Kind::TooLarge, 0, cap, {}, bytes.size()});
    }
}

FileState state_of(const struct stat& info) {
    return FileState{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

constexpr std::int64_t kNanos = 1'000'000'000;

std::int64_t now_ns() {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t{now.tv_sec} * kNanos + now.tv_nsec;
}

std::int64_t stamped_ns(const FileState& state) { return state.modified_s * kNanos + state.modified_ns; }

// Whether the file system keeps its modification times in whole seconds.
bool keeps_whole_seconds(decltype(statfs::f_type) type) {
    constexpr decltype(statfs::f_type) kHfs = 0x4244, kHfsPlus = 0x482b;
    switch (type) {
        case kHfs: case kHfsPlus: case HPFS_SUPER_MAGIC: case ISOFS_SUPER_MAGIC: case JFFS2_SUPER_MAGIC:
        case MINIX_SUPER_MAGIC: case MINIX_SUPER_MAGIC2: case MINIX2_SUPER_MAGIC: case MINIX2_SUPER_MAGIC2:
        case MINIX3_SUPER_MAGIC: case QNX4_SUPER_MAGIC: case REISERFS_SUPER_MAGIC: case SQUASHFS_MAGIC: return true;
        default: return false;
    }
}

// Whether the file's own stamps come in whole seconds, whatever its file system says of itself
// (ext2, ext3 and ext4 share one type, and ext3's small inodes have no room for nanoseconds): its
// modification and change times both fall on a second. A file stamped finely does so by chance
// once in a billion billion reads, and is then only read with a second's care.
bool stamped_in_whole_seconds(const struct stat& info) {
    return info.st_mtim.tv_nsec == 0 && info.st_ctim.tv_nsec == 0;
}

}  // namespace

// The system stamps a write with a clock that moves in ticks, and writes of several megabytes
// outlast a tick, so never under 20 ms; stamps in whole seconds move by one (FAT's by two).
std::int64_t stamp_step_ns(int fd, const struct stat& info) {
    struct statfs system {};
    if (::fstatfs(fd, &system) == 0) {
        if (system.f_type == MSDOS_SUPER_MAGIC) return 2 * kNanos;
        if (keeps_whole_seconds(system.f_type)) return kNanos;
    }
    if (stamped_in_whole_seconds(info)) return kNanos;
    timespec tick {};
    const std::int64_t coarse =
        ::clock_getres(CLOCK_REALTIME_COARSE, &tick) == 0 ? std::int64_t{tick.tv_sec} * kNanos + tick.tv_nsec : 0;
    return std::max<std::int64_t>(2 * coarse, 20'000'000);
}

namespace {

// Whether a write may have been under way when the read that began at `start` began: the file
// was stamped within a step of it, or after it. A file of no stated size (as in /proc) is made as
// it is read: its times say nothing of it.
bool written_lately(const FileState& state, std::int64_t start, std::int64_t step) {
    return state.size > 0 && stamped_ns(state) > start - step;
}

FileReadError changed(const std::string& path) { return FileReadError{FileReadError::Kind::Changed, 0, 0, path}; }

// Whether the open file is still in `before`'s state.
std::expected<void, FileReadError> unchanged(int fd, const FileState& before, const std::string& path) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return std::unexpected(system_error(errno));
    if (state_of(now) != before) return std::unexpected(changed(path));
    return {};
}

// A regular file still open after its bytes were read, with its state then.
// Bytes that prove no valid text may be a read torn by a write that went on
// past the read (the system stamps a write once, as it begins): when the file
// has changed since, the change is the answer, not the text's fault.
struct HeldFile {
    int fd = -1;
    FileState state;
    std::string path;

    HeldFile() = default;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() {
        if (fd >= 0) ::close(fd);
    }
    void hold(int open, const struct stat& info, const std::string& name) {
        fd = open;
        state = state_of(info);
        path = name;
    }
    // The change, where the file no longer stands as it was read.
    std::optional<FileReadError> changed_since() const {
        if (fd < 0) return std::nullopt;
        if (std::expected<void, FileReadError> same = unchanged(fd, state, path); !same) return same.error();
        return std::nullopt;
    }
};

std::expected<void, FileReadError> check_kind(const struct stat& info, std::uint64_t cap) {
    if (S_ISDIR(info.st_mode)) return std::unexpected(system_error(EISDIR));
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode))
        return std::unexpected(FileReadError{FileReadError::Kind::NotAFile, 0, 0, {}});
    if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > cap)
        return std::unexpected(
            FileReadError{FileReadError::Kind::TooLarge, 0, cap, {}, static_cast<std::uint64_t>(info.st_size)});
    return {};
}

bool is_xml_vocabulary(std::string_view extension) {
    static constexpr std::string_view kNames[] = {"xhtml", "atom", "opml", "xml", "svg",
                                                  "fb2",   "tei",  "rss",  "xsd", "xsl"};
    return std::find(std::begin(kNames), std::end(kNames), extension) != std::end(kNames);
}

bool starts_as_markup(std::string_view bytes) {
    const std::size_t first = bytes.find_first_not_of(" \t\n\r\f");
    return first != std::string_view::npos && bytes[first] == '<';
}

}  // namespace

void advise_huge_pages(char* data, std::size_t size) {
    if (size < 4 * kHugePage) return;
    const auto from = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
    if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

std::string system_error_text(int error_number) {
    char buf[256];
    // The GNU strerror_r, which may return a static text instead of buf.
    const char* description = strerror_r(error_number, buf, sizeof buf);
    return std::string(description) + " (os error " + std::to_string(error_number) + ")";
}

std::string FileReadError::message() const {
    switch (kind) {
        case Kind::System: return system_error_text(error_number);
        case Kind::NotAFile: return "not a regular file or FIFO";
        case Kind::Changed: return "the file changed while it was read: " + display_path(path);
        case Kind::Interrupted: return kInterruptedText;
        case Kind::TooLarge: break;
    }
    return "larger than the size cap of " + std::to_string(cap) + " bytes (TOLVO_MAX_SOURCE_BYTES sets it)";
}

std::uint64_t source_size_cap() {
    const char* setting = std::getenv("TOLVO_MAX_SOURCE_BYTES");
    if (setting == nullptr) return kDefaultSizeCap;
    const std::string_view text(setting);
    std::uint64_t cap = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cap);
    if (error != std::errc() || end != text.data() + text.size() || cap == 0) return kDefaultSizeCap;
    return cap;
}

namespace {

// What a reader takes: how many bytes, whether a FIFO (which may wait for
// its writer), and whether a link is read through.
struct OpenRule {
    std::uint64_t cap = 0;
    bool fifo = true;
    bool follow = true;
};

std::expected<void, FileReadError> check_rule(const struct stat& info, const OpenRule& rule) {
    if (!rule.fifo && !S_ISREG(info.st_mode))
        return std::unexpected(FileReadError{FileReadError::Kind::NotAFile, 0, 0, {}});
    return check_kind(info, rule.cap);
}

// The file open for reading, checked to be a regular file or a FIFO within
// the cap, before opening (so no device is ever opened) and again after;
// with its status.
std::expected<int, FileReadError> open_checked(const std::string& path, const OpenRule& rule, struct stat& info) {
    // The system would stop at the NUL and read another file than was named.
    if (path.find('\0') != std::string::npos) return std::unexpected(system_error(EINVAL));
    if ((rule.follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
        return std::unexpected(system_error(errno));
    if (auto kind = check_rule(info, rule); !kind) return std::unexpected(kind.error());
    // A FIFO opened without waiting for a writer: the wait is the read's,
    // in slices that see the user's stop.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (S_ISFIFO(info.st_mode) || !rule.fifo ? O_NONBLOCK : 0) |
                      (rule.follow ? 0 : O_NOFOLLOW);
    int fd = -1;
    do {
        if (interrupt_requested()) return std::unexpected(interrupted());
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(system_error(errno));
    // The entry may have been replaced between the two looks.
    std::expected<void, FileReadError> checked;
    if (::fstat(fd, &info) != 0) checked = std::unexpected(system_error(errno));
    else checked = check_rule(info, rule);
    if (!checked) {
        ::close(fd);
        return std::unexpected(checked.error());
    }
    return fd;
}

std::expected<void, FileReadError> rewind(int fd) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return std::unexpected(system_error(errno));
    return {};
}

// What fd holds, read again from its start, against `bytes`: other bytes, the same ones, or (where
// `whole`) the same ones and more after them, appended since; read in slices against them, so no
// second copy is held.
enum class Reread : std::uint8_t { Differs, Same, Longer };

std::expected<Reread, FileReadError> reads_again_as(int fd, std::string_view bytes, bool whole) {
    if (auto at_start = rewind(fd); !at_start) return std::unexpected(at_start.error());
    std::string slice(std::min(kReadSlice, bytes.size() + 1), '\0');
    std::size_t at = 0;
    while (true) {
        if (interrupt_requested()) return std::unexpected(interrupted());
        const std::size_t wanted = whole ? slice.size() : std::min(slice.size(), bytes.size() - at);
        if (wanted == 0) return Reread::Same;
        const ssize_t got = ::read(fd, slice.data(), wanted);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return std::unexpected(system_error(errno));
        }
        if (got == 0) return at == bytes.size() ? Reread::Same : Reread::Differs;
        const auto count = static_cast<std::size_t>(got);
        const std::size_t within = std::min(count, bytes.size() - at);
        if (bytes.compare(at, within, std::string_view(slice.data(), within)) != 0) return Reread::Differs;
        if (within < count) return Reread::Longer;
        at += count;
    }
}

// Whether the rest of the file, read on from here within kCutLineBound, ends the line `bytes` ends
// in: then that line's rest is added to them.
constexpr std::size_t kCutLineBound = std::size_t{1} << 16;

std::expected<bool, FileReadError> read_to_the_cut_lines_end(int fd, std::string& bytes) {
    std::string rest(kCutLineBound, '\0');
    std::size_t got = 0;
    while (got < rest.size()) {
        const ssize_t n = ::read(fd, rest.data() + got, rest.size() - got);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return std::unexpected(system_error(errno));
        }
        if (n == 0) break;
        const std::size_t from = got;
        got += static_cast<std::size_t>(n);
        if (const void* end = std::memchr(rest.data() + from, '\n', got - from)) {
            bytes.append(rest.data(), static_cast<const char*>(end) - rest.data() + 1);
            return true;
        }
    }
    return false;
}

// The size a file had when its read began may fall inside a write under way (a write over a page
// boundary moves the size page by page, and a writer of blocks cuts its lines anywhere), so a text
// appended line by line would end in part of a line. The file grew since, so the rest of that line
// may be there: the read goes on, from where the second reading left the file, to the end of that
// line, within a bound. Where the file holds no end of it yet, the line is still being written and
// is left out: the bytes end with the last line that has ended.
std::expected<void, FileReadError> end_cut_line(int fd, std::string& bytes) {
    const std::expected<bool, FileReadError> ended = read_to_the_cut_lines_end(fd, bytes);
    if (!ended) return std::unexpected(ended.error());
    if (*ended) return {};
    if (const std::size_t last = bytes.rfind('\n'); last != std::string::npos) bytes.resize(last + 1);
    return {};
}

// Reads of a file, after the first, that a write under way may spoil before it fails as Changed.
constexpr int kRereads = 3;

// Up to this size a file stamped lately is read again at once, not waited on: it is written in a
// write or a few, over sooner than a second read of it.
constexpr std::uint64_t kReadAgainAtOnce = kFirstChunk;

// Waits until `until` on the realtime clock, in slices that see the user's stop.
std::expected<void, FileReadError> sleep_until(std::int64_t until) {
    constexpr std::int64_t kSlice = 10'000'000;
    for (std::int64_t left = until - now_ns(); left > 0; left = until - now_ns()) {
        if (interrupt_requested()) return std::unexpected(interrupted());
        const std::int64_t nap = std::min(left, kSlice);
        const timespec span{static_cast<time_t>(nap / kNanos), static_cast<long>(nap % kNanos)};
        ::nanosleep(&span, nullptr);
    }
    return {};
}

std::expected<FileState, FileReadError> state_now(int fd) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return std::unexpected(system_error(errno));
    return state_of(now);
}

// What a reading of the whole file tells of it: its bytes stand as they were read, or a write
// may have spoilt them and the file is read again (a file rewritten fails as Changed instead).
enum class Reading : std::uint8_t { Whole, Again };

// Whether `bytes`, read from the file in the state `before` from `start` on, are one state of it.
// A file appended to since is read up to the size it had at the start, when its bytes before that
// size are still those read; one that shrank was rewritten. One written again at its size is read
// again. A write under way when the read began (the system stamps a write as it begins, and a
// write that ends within the read leaves the same state at both ends) is ruled out by a second
// reading that agrees: at once for a small file, else once the stamp is a step old and a write it
// shows must have ended. A stamp ahead of the clock (times set by hand, or another machine's) says nothing
// a wait could tell: such a file is read again at once.
std::expected<Reading, FileReadError> settle(int fd, const FileState& before, std::string& bytes, std::int64_t start,
                                             std::int64_t step, const std::string& path) {
    std::expected<FileState, FileReadError> now = state_now(fd);
    if (!now) return std::unexpected(now.error());
    // A file of no stated size is made as it is read; one that grows from empty is read again.
    if (before.size == 0) return now->size == 0 ? Reading::Whole : Reading::Again;
    if (now->size < before.size) return std::unexpected(changed(path));
    // Stamped again at its size: rewritten in place, or a write under way that has not yet moved
    // the size (the system stamps a write before it adds its bytes).
    if (now->size == before.size && *now != before) return Reading::Again;
    if (now->size == before.size) {
        if (!written_lately(before, start, step)) return Reading::Whole;
        const std::int64_t settled_from = stamped_ns(before) + step;
        const bool ahead = settled_from - now_ns() > 2 * step;
        if (static_cast<std::uint64_t>(before.size) > kReadAgainAtOnce && !ahead) {
            if (auto waited = sleep_until(settled_from); !waited) return std::unexpected(waited.error());
            now = state_now(fd);
            if (!now) return std::unexpected(now.error());
            if (now->size < before.size) return std::unexpected(changed(path));
            if (now->size == before.size && *now != before) return Reading::Again;
        }
    }
    const bool grown = now->size > before.size;
    const auto size = static_cast<std::size_t>(before.size);
    if (grown && bytes.size() < size) return std::unexpected(changed(path));
    const std::size_t kept = grown ? size : bytes.size();
    std::expected<Reread, FileReadError> again = reads_again_as(fd, std::string_view(bytes).substr(0, kept), !grown);
    if (!again) return std::unexpected(again.error());
    if (*again == Reread::Differs) return Reading::Again;
    // Appended to after its size was taken, its bytes up to that size still those read.
    const bool grew_since = *again == Reread::Longer;
    std::expected<FileState, FileReadError> after = state_now(fd);
    if (!after) return std::unexpected(after.error());
    if (after->size < before.size) return std::unexpected(changed(path));
    if (after->size == before.size && *after != before) return Reading::Again;
    bytes.resize(kept);
    // A file that grew after its second reading ended there too: it is being written as well.
    const bool growing = grown || grew_since || after->size > before.size;
    if (growing && kept > 0 && bytes.back() != '\n') {
        if (auto ended = end_cut_line(fd, bytes); !ended) return std::unexpected(ended.error());
    }
    return Reading::Whole;
}

// The whole file read as one state of it (see `settle`), or Changed.
std::expected<std::string, FileReadError> read_whole(int fd, const struct stat& info, std::uint64_t cap,
                                                     const std::string& path) {
    if (!S_ISREG(info.st_mode)) return read_all(fd, 0, cap, true);
    const std::int64_t step = stamp_step_ns(fd, info);
    FileState before = state_of(info);
    for (int round = 0;; ++round) {
        const std::int64_t start = now_ns();
        std::expected<std::string, FileReadError> bytes =
            read_all(fd, static_cast<std::uint64_t>(before.size), cap, false);
        if (!bytes) return bytes;
        std::expected<Reading, FileReadError> reading = settle(fd, before, *bytes, start, step, path);
        if (!reading) return std::unexpected(reading.error());
        if (*reading == Reading::Whole) return bytes;
        if (round == kRereads) return std::unexpected(changed(path));
        // The first reading's room goes before the next is taken, so that a file read again never
        // needs twice its size.
        *bytes = std::string();
        if (auto at_start = rewind(fd); !at_start) return std::unexpected(at_start.error());
        std::expected<FileState, FileReadError> again = state_now(fd);
        if (!again) return std::unexpected(again.error());
        before = *again;
    }
}

std::uint64_t size_hint(const struct stat& info) {
    return S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// Below this a file is read: mapping it costs more than the copy saves.
constexpr std::uint64_t kMapFrom = std::uint64_t{1} << 20;

// As `read_file_bytes`; a regular file read whole stays open in `held`.
std::expected<std::string, FileReadError> read_file_bytes_held(const std::string& path, std::uint64_t cap,
                                                               HeldFile& held) {
    struct stat info {};
    const std::expected<int, FileReadError> fd = open_checked(path, OpenRule{cap}, info);
    if (!fd) return std::unexpected(fd.error());
    std::expected<std::string, FileReadError> bytes = read_whole(*fd, info, cap, path);
    if (bytes && S_ISREG(info.st_mode)) held.hold(*fd, info, path);
    else ::close(*fd);
    return bytes;
}

}  // namespace

std::expected<std::string, FileReadError> read_file_bytes(const std::string& path, std::uint64_t cap) {
    HeldFile held;
    return read_file_bytes_held(path, cap, held);
}

std::expected<std::string, FileReadError> read_regular_file_bytes(const std::string& path,
                                                                  const RegularFileLimits& limits) {
    struct stat info {};
    const std::expected<int, FileReadError> fd = open_checked(path, OpenRule{limits.cap, false, limits.follow}, info);
    if (!fd) return std::unexpected(fd.error());
    const std::uint64_t cap = info.st_size == 0 ? std::min(limits.cap, limits.unsized_cap) : limits.cap;
    std::expected<std::string, FileReadError> bytes = read_whole(*fd, info, cap, path);
    ::close(*fd);
    return bytes;
}

SourceBytes::SourceBytes(SourceBytes&& other) noexcept
    : owned_(std::move(other.owned_)), mapped_(std::exchange(other.mapped_, nullptr)),
      mapped_size_(std::exchange(other.mapped_size_, 0)), guard_(std::move(other.guard_)),
      fd_(std::exchange(other.fd_, -1)), state_(other.state_), path_(std::move(other.path_)),
      again_(std::move(other.again_)) {}

SourceBytes& SourceBytes::operator=(SourceBytes&& other) noexcept {
    if (this != &other) {
        unmap();
        owned_ = std::move(other.owned_);
        mapped_ = std::exchange(other.mapped_, nullptr);
        mapped_size_ = std::exchange(other.mapped_size_, 0);
        guard_ = std::move(other.guard_);
        fd_ = std::exchange(other.fd_, -1);
        state_ = other.state_;
        path_ = std::move(other.path_);
        again_ = std::move(other.again_);
    }
    return *this;
}

SourceBytes::~SourceBytes() { unmap(); }

bool SourceBytes::map(int fd, std::size_t size, const FileState& state, std::string path, Rereading again) {
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) return false;
    PageGuard guard;
    // Unguarded, a file that shrinks would stop the process: read it instead.
    if (!guard.guard(at, size)) {
        ::munmap(at, size);
        return false;
    }
    unmap();
    owned_.clear();
    owned_.shrink_to_fit();
    mapped_ = static_cast<char*>(at);
    mapped_size_ = size;
    guard_ = std::move(guard);
    fd_ = fd;
    state_ = state;
    path_ = std::move(path);
    again_ = std::move(again);
    return true;
}

std::expected<SourceBytes::Standing, FileReadError> SourceBytes::standing() const {
    if (!mapped_) return Standing::Intact;
    if (guard_.lost()) return std::unexpected(changed(path_));
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return std::unexpected(system_error(errno));
    FileState now = state_of(info);
    if (now == state_) return Standing::Intact;
    const bool same_file = now.device == state_.device && now.inode == state_.inode;
    // Stamped again at its size: rewritten in place, or an append under way that has not yet
    // moved the size (the system stamps a write before it adds its bytes, and may wait on its
    // journal between the two). Once the stamp is a step old, such a write has ended.
    if (same_file && now.size == state_.size) {
        const std::int64_t step = stamp_step_ns(fd_, info);
        const std::int64_t settled_from = stamped_ns(now) + step;
        if (settled_from - now_ns() <= 2 * step) {
            if (auto waited = sleep_until(settled_from); !waited) return std::unexpected(waited.error());
            std::expected<FileState, FileReadError> later = state_now(fd_);
            if (!later) return std::unexpected(later.error());
            now = *later;
        }
    }
    if (same_file && now.size > state_.size && !guard_.lost()) return Standing::Grown;
    return std::unexpected(changed(path_));
}

void SourceBytes::unmap() {
    // Unguarded first: from then on a fault in the range is not ours.
    guard_.release();
    if (mapped_) ::munmap(mapped_, mapped_size_);
    if (fd_ >= 0) ::close(fd_);
    mapped_ = nullptr;
    mapped_size_ = 0;
    fd_ = -1;
}

void give_back(const char* from, const char* to) {
    constexpr std::uintptr_t kPage = 4096;
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(from) + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(to) & ~(kPage - 1);
    if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

namespace {

// Pages made present in steps of this size, asking the interrupt between
// two: one call per step costs far less than a fault every few pages.
constexpr std::size_t kPopulateStep = std::size_t{32} << 20;

std::expected<void, FileReadError> populate(const SourceBytes& bytes) {
    const std::string_view view = bytes.view();
    for (std::size_t at = 0; at < view.size(); at += kPopulateStep) {
        if (interrupt_requested()) return std::unexpected(interrupted());
        // Advice only: a page the system cannot bring in faults when read, as without it.
        ::madvise(const_cast<char*>(view.data()) + at, std::min(kPopulateStep, view.size() - at),
                  MADV_POPULATE_READ);
    }
    return {};
}

}  // namespace

namespace {

// As `map_file_bytes`; a regular file read rather than mapped stays open in
// `held`. A mapping is read again as `again` says. Without `present` a
// mapping's pages come in as they are read.
std::expected<SourceBytes, FileReadError> map_file_bytes_held(const std::string& path,
                                                              const SourceBytes::Rereading& again, HeldFile& held,
                                                              bool present = true) {
    const std::uint64_t cap = again.cap;
    struct stat info {};
    const std::expected<int, FileReadError> fd = open_checked(path, OpenRule{cap}, info);
    if (!fd) return std::unexpected(fd.error());
    SourceBytes bytes;
    const std::uint64_t size = size_hint(info);
    // A mapping is read as the file stands at each page, so a file that may
    // be under a write is read and compared instead.
    if (size < kMapFrom || size > std::numeric_limits<std::size_t>::max() ||
        written_lately(state_of(info), now_ns(), stamp_step_ns(*fd, info)) ||
        !bytes.map(*fd, size, state_of(info), path, again)) {
        std::expected<std::string, FileReadError> read = read_whole(*fd, info, cap, path);
        if (read && S_ISREG(info.st_mode)) held.hold(*fd, info, path);
        else ::close(*fd);
        if (!read) return std::unexpected(read.error());
        return SourceBytes(std::move(*read));
    }
    if (!present) return bytes;
    if (auto populated = populate(bytes); !populated) return std::unexpected(populated.error());
    return bytes;
}

// The failure of a text found wrong: the file's change, where it changed
// after it was read.
FileDecodeFailure decode_failure(const HeldFile& held, SourceDecodeError error) {
    if (std::optional<FileReadError> change = held.changed_since()) return FileDecodeFailure(std::move(*change));
    return FileDecodeFailure(std::move(error));
}

// The bytes of the file `path`, read whole, as the text `read_file_text` gives: decoded, without a
// leading mark.
std::expected<SourceText, FileDecodeFailure> decoded_text(std::string bytes, const DecodeOptions& options,
                                                          const std::string& path, const HeldFile& held) {
    std::expected<DecodedSource, SourceDecodeError> decoded =
        decode_owned_source_text(options, path_file_name(path), std::move(bytes));
    if (!decoded) return std::unexpected(decode_failure(held, std::move(decoded.error())));
    remove_byte_order_mark(decoded->text);
    return SourceText{SourceBytes(std::move(decoded->text)), std::move(decoded->encoding), decoded->replaced};
}

}  // namespace

std::expected<SourceBytes, FileReadError> map_file_bytes(const std::string& path, std::uint64_t cap) {
    HeldFile held;
    return map_file_bytes_held(path, SourceBytes::Rereading{cap, std::nullopt}, held);
}

std::expected<SourceText, FileDecodeFailure> read_text_again(SourceBytes mapped) {
    const std::string path = mapped.path_;
    const SourceBytes::Rereading again = std::move(mapped.again_);
    HeldFile held;
    struct stat info {};
    // The descriptor is kept, the mapping given up: the same file is read, and never held twice.
    const int fd = std::exchange(mapped.fd_, -1);
    mapped.unmap();
    if (::fstat(fd, &info) != 0) {
        const int error_number = errno;
        ::close(fd);
        return std::unexpected(FileDecodeFailure(system_error(error_number)));
    }
    held.hold(fd, info, path);
    if (auto at_start = rewind(fd); !at_start) return std::unexpected(FileDecodeFailure(at_start.error()));
    std::expected<std::string, FileReadError> bytes = read_whole(fd, info, again.cap, path);
    if (!bytes) return std::unexpected(FileDecodeFailure(bytes.error()));
    if (!again.decoding) return SourceText{SourceBytes(std::move(*bytes)), {}, 0};
    return decoded_text(std::move(*bytes), *again.decoding, path, held);
}

std::expected<std::string, FileReadError> read_standard_input(std::uint64_t cap) {
    struct stat info {};
    const bool regular = ::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode);
    return read_all(STDIN_FILENO, 0, cap, !regular);
}

std::optional<std::string> sniff_label_by_extension(std::optional<std::string_view> name, std::string_view bytes) {
    const std::string extension = ascii_lower(name ? path_extension(*name).value_or("") : "");
    if (is_xml_vocabulary(extension)) return sniff_xml_declaration(bytes);
    if (extension == "html" || extension == "htm") return sniff_html_charset(bytes);
    if (extension == "rtf") return sniff_rtf_codepage(bytes);
    if (std::optional<std::string> declared = sniff_xml_declaration(bytes)) return declared;
    // A data file may quote markup in its values; only a file that is
    // markup itself declares its encoding in a meta element.
    if (!starts_as_markup(bytes)) return std::nullopt;
    return sniff_html_charset(bytes);
}

std::expected<DecodeOptions, SourceDecodeError> decode_options_for_label(std::optional<std::string_view> label) {
    DecodeOptions options;
    options.sniffer = sniff_label_by_extension;
    return set_encoding_label(std::move(options), label);
}

std::expected<DecodedSource, FileDecodeFailure> read_file_decoded(const std::string& path,
                                                                  std::optional<std::string_view> label) {
    HeldFile held;
    std::expected<std::string, FileReadError> bytes = read_file_bytes_held(path, source_size_cap(), held);
    if (!bytes) return std::unexpected(FileDecodeFailure(bytes.error()));
    std::expected<DecodeOptions, SourceDecodeError> options = decode_options_for_label(label);
    if (!options) return std::unexpected(FileDecodeFailure(std::move(options.error())));
    std::expected<DecodedSource, SourceDecodeError> decoded =
        decode_owned_source_text(*options, path_file_name(path), std::move(*bytes));
    if (!decoded) return std::unexpected(decode_failure(held, std::move(decoded.error())));
    return std::move(*decoded);
}

std::expected<SourceText, FileDecodeFailure> read_file_text(const std::string& path,
                                                            std::optional<std::string_view> label) {
    std::expected<DecodeOptions, SourceDecodeError> options = decode_options_for_label(label);
    HeldFile held;
    // A mapping's pages come in as the check reads them, and it gives back the last of them:
    // the reader, which gives back what it has passed, then never holds all of a large file
    // beside what it has built from it.
    std::expected<SourceBytes, FileReadError> bytes = map_file_bytes_held(
        path, SourceBytes::Rereading{source_size_cap(), options ? std::optional(*options) : std::nullopt}, held, false);
    if (!bytes) return std::unexpected(FileDecodeFailure(bytes.error()));
    if (!options) return std::unexpected(FileDecodeFailure(std::move(options.error())));
    // Decoded, or found not to be UTF-8: the decoder says where.
    if (!bytes->mapped()) return decoded_text(std::move(*bytes->owner()), *options, path, held);
    // Checked or decoded once: plain UTF-8 stays the mapping.
    std::expected<std::optional<DecodedSource>, SourceDecodeError> decoded =
        decode_unless_plain(*options, path_file_name(path), bytes->view(), true);
    // What was checked or decoded, or found wrong, may be the zeros of lost pages, or a file
    // written on past its mapped size.
    const std::expected<SourceBytes::Standing, FileReadError> standing = bytes->standing();
    if (!standing) return std::unexpected(FileDecodeFailure(standing.error()));
    if (*standing == SourceBytes::Standing::Grown) {
        // What was decoded goes before the file is read again, so its text is never held twice.
        decoded = std::nullopt;
        return read_text_again(std::move(*bytes));
    }
    if (!decoded) return std::unexpected(FileDecodeFailure(std::move(decoded.error())));
    if (!*decoded) return SourceText{std::move(*bytes), std::string(utf8_encoding().name), 0};
    remove_byte_order_mark((*decoded)->text);
    return SourceText{SourceBytes(std::move((*decoded)->text)), std::move((*decoded)->encoding), (*decoded)->replaced};
}

void remove_byte_order_mark(std::string& text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
}

}  // namespace tolvo
