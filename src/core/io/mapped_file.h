// A regular file's bytes mapped into memory, private and read-only: a reader
// that goes through them once reads them where the system keeps them, with no
// copy, and may give back the pages it has passed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

class MappedFile {
public:
    // The file's bytes, when it is a regular file of at least one byte and at
    // most `cap` bytes that the system maps; none for anything else, which the
    // caller then reads (and reports) the usual way.
    static std::optional<MappedFile> map(const std::string& path, std::uint64_t cap);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

private:
    MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
    void release();

    void* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tolvo
