#include "forges/git/batch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/encoding/encoding.h"
#include "forges/git/records.h"

namespace tolvo::git {

namespace {

// Far more than any header line that answers an object id.
constexpr std::size_t kHeaderLimit = 4096;

}  // namespace

std::unique_ptr<BatchReader> BatchReader::start(const std::string& dir, Mode mode) {
    ChildPipe in;
    ChildPipe out;
    if (!in.open() || !out.open()) return nullptr;
    std::vector<std::string> argv{"git", "-C", dir, "cat-file", mode == Mode::Sizes ? "--batch-check" : "--batch"};
    // The reader is made before its child, so that no failure after the start leaves the child
    // to no one.
    std::unique_ptr<BatchReader> reader(new BatchReader(mode, 0, std::move(in.write), std::move(out.read)));
    if (spawn_child("git", true, std::move(argv), in.read.get(), out.write.get(), ChildStderr::Discard,
                    reader->pid_) != 0) {
        reader->pid_ = 0;
        return nullptr;
    }
    return reader;
}

BatchReader::BatchReader(Mode mode, pid_t pid, UniqueFd to_child, UniqueFd from_child)
    : mode_(mode), pid_(pid), to_child_(std::move(to_child)), from_child_(std::move(from_child)) {}

BatchReader::~BatchReader() {
    to_child_.reset();
    from_child_.reset();
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool BatchReader::write_all(std::string_view bytes) {
    SigpipeBlock no_sigpipe;
    while (!bytes.empty()) {
        const ssize_t n = ::write(to_child_.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// More bytes into an emptied buffer; false at the end of the output or on an error.
bool BatchReader::fill() {
    start_ = 0;
    end_ = 0;
    while (true) {
        const ssize_t n = ::read(from_child_.get(), buffer_, sizeof buffer_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        end_ = static_cast<std::size_t>(n);
        return true;
    }
}

std::optional<std::string> BatchReader::read_line() {
    std::string line;
    while (true) {
        if (start_ == end_ && !fill()) return std::nullopt;
        const char* begin = buffer_ + start_;
        const void* found = std::memchr(begin, '\n', end_ - start_);
        const std::size_t take = found ? static_cast<std::size_t>(static_cast<const char*>(found) - begin) + 1 : end_ - start_;
        line.append(begin, take);
        start_ += take;
        if (found) return line;
        if (line.size() > kHeaderLimit) return std::nullopt;
    }
}

BatchReader::Header BatchReader::request(std::string_view oid) {
    if (!send(std::string(oid) + "\n")) return Header{true, std::nullopt, {}};
    return answer();
}

bool BatchReader::send(std::string_view lines) {
    // Every request is written before any answer is read, so they must fit in the pipe whatever
    // git writes meanwhile: a page, the least pipe the system gives a user past its pipe quota.
    constexpr std::size_t kAtOnce = 4096;
    if (lines.size() > kAtOnce) return false;
    return write_all(lines);
}

BatchReader::Header BatchReader::answer() {
    std::optional<std::string> line = read_line();
    if (!line || !is_utf8(*line)) return Header{true, std::nullopt, {}};
    std::optional<std::uint64_t> size = parse_batch_size(*line);
    // Content may follow a header of an unknown form, and the next answer
    // could not be told from it.
    if (!size && mode_ == Mode::Contents && !batch_says_missing(*line)) return Header{true, std::nullopt, {}};
    if (!size) return Header{false, size, {}};
    return Header{false, size, line->substr(0, line->find(' '))};
}

bool BatchReader::read_content(std::uint64_t size, std::string& out) {
    out.clear();
    out.reserve(static_cast<std::size_t>(size));
    std::uint64_t wanted = size + 1;  // the content and its closing line feed
    while (wanted > 0) {
        if (start_ == end_ && !fill()) return false;
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, end_ - start_));
        out.append(buffer_ + start_, take);
        start_ += take;
        wanted -= take;
    }
    out.pop_back();
    return true;
}

}  // namespace tolvo::git
