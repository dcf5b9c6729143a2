// A source file read where it lies, for the functions that take a path.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::py {

// A regular file's bytes mapped read-only into memory. Parsing from the map
// spares the copy into fresh memory that reading takes, which on a large file
// costs more than the parse; and what the parser has read can be given back
// while it builds the document.
class MappedSource {
public:
    MappedSource(const MappedSource&) = delete;
    MappedSource& operator=(const MappedSource&) = delete;
    MappedSource(MappedSource&& o) noexcept;
    MappedSource& operator=(MappedSource&&) = delete;
    ~MappedSource();

    std::string_view text() const { return {data_, size_}; }
    // Gives back the memory of the whole pages before `offset`. The bytes stay readable: read
    // again, they come back from the file.
    void release_before(std::size_t offset);

private:
    friend std::optional<MappedSource> map_plain_source(const std::string& path);
    MappedSource(const char* data, std::size_t size) : data_(data), size_(size) {}

    const char* data_;
    std::size_t size_;
};

// The file mapped, when it is a regular file that `read_source_file` would
// give back as it stands (plain UTF-8). None, with no error set, for anything
// else: the caller then reads it with `read_source_file`, which decodes it or
// reports why it cannot.
std::optional<MappedSource> map_plain_source(const std::string& path);

}  // namespace tolvo::py
