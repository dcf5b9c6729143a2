// A scratch file for the targets whose readers take a path: each input is
// written over the same file of this process, which is removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace tolvo_fuzz {

inline std::string& scratch_slot() {
    static std::string path;
    return path;
}

inline void remove_scratch() { ::unlink(scratch_slot().c_str()); }

// The file's name; the first call names it and arranges its removal.
inline const std::string& scratch_path(const char* suffix) {
    std::string& path = scratch_slot();
    if (path.empty()) {
        path = "/tmp/tolvo_fuzz_" + std::to_string(::getpid()) + suffix;
        std::atexit(remove_scratch);
    }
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
