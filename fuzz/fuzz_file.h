// A scratch file for the targets whose readers take a path: each input is
// written over the same file of this process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace tolvo_fuzz {

inline const std::string& scratch_path(const char* suffix) {
    static const std::string path = "/tmp/tolvo_fuzz_" + std::to_string(::getpid()) + suffix;
    return path;
}

inline bool write_scratch(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == size;
}

}  // namespace tolvo_fuzz
