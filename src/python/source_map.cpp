#include "python/source_map.h"

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/encoding.h"

namespace tolvo::py {

MappedSource::MappedSource(MappedSource&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}

MappedSource::~MappedSource() {
    if (data_) munmap(const_cast<char*>(data_), size_);
}

void MappedSource::release_before(std::size_t offset) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t whole = std::min(offset, size_) / page * page;
    if (whole) madvise(const_cast<char*>(data_), whole, MADV_DONTNEED);
}

std::optional<MappedSource> map_plain_source(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    void* data = MAP_FAILED;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        data = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED) return std::nullopt;
    MappedSource mapped(static_cast<const char*>(data), static_cast<std::size_t>(info.st_size));
    if (!reads_as_plain_utf8(DecodeOptions{}, mapped.text())) return std::nullopt;
    return mapped;
}

}  // namespace tolvo::py
