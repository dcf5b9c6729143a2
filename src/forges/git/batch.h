// One long-lived `git cat-file --batch` or `--batch-check` child, asked about
// one object at a time: a request line written, its header line read, and for
// the blob reader the content after it. It is killed and waited for when it
// goes; a write to a child that has died fails with EPIPE, never a signal.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "core/process/child_spawn.h"

namespace tolvo::git {

class BatchReader {
public:
    enum class Mode : std::uint8_t { Sizes, Contents };

    // The reader, or nothing when git cannot be started.
    static std::unique_ptr<BatchReader> start(const std::string& dir, Mode mode);
    ~BatchReader();
    BatchReader(const BatchReader&) = delete;
    BatchReader& operator=(const BatchReader&) = delete;

    // The header answer to one object id.
    struct Header {
        bool failed = false;              // the exchange broke: this reader is done
        std::optional<std::uint64_t> size;  // none: the object is missing
        std::string oid;                    // the id of the object found, as git wrote it
    };
    Header request(std::string_view oid);
    // Several requests at once, one object name a line, whose headers answer() then reads in
    // their order (each found one's content after it): one exchange for all. False, with nothing
    // sent, for more than 4096 bytes of requests, which might not all fit in the pipe while git
    // writes its answers.
    bool send(std::string_view lines);
    Header answer();
    // The `size` content bytes that follow a found header, and the line feed
    // that closes them; false when the child did not give them all.
    bool read_content(std::uint64_t size, std::string& out);

private:
    BatchReader(Mode mode, pid_t pid, UniqueFd to_child, UniqueFd from_child);
    bool write_all(std::string_view bytes);
    bool fill();
    std::optional<std::string> read_line();

    Mode mode_;
    pid_t pid_;
    UniqueFd to_child_;
    UniqueFd from_child_;
    char buffer_[8192];
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

}  // namespace tolvo::git
