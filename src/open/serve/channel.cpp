#include "open/serve/channel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/encoding/encoding.h"
#include "core/interrupt/interrupt.h"
#include "core/interrupt/wait.h"
#include "core/io/read_file.h"
#include "core/text/white_space.h"
#include "open/serve/frames.h"

namespace tolvo {

namespace {

constexpr std::size_t kReplyBuffer = 8192;

std::string time_limit_text(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

// What the later requests of a channel whose exchange Ctrl-C cut short fail with: the stopped
// reply may still come, and replies are matched to requests by order alone.
constexpr const char* kStoppedText = "the served program was stopped by an interrupt; open the source again";

const ServeReply* reply_member(const ServeReply& reply, const char* name) {
    if (!reply.is_object()) return nullptr;
    const auto at = reply.find(name);
    return at == reply.end() ? nullptr : &*at;
}

}  // namespace

ServeChannel::ServeChannel(pid_t pid, UniqueFd requests, UniqueFd replies, const ServeLimits& limits)
    : pid_(pid),
      owner_(::getpid()),
      requests_(std::move(requests)),
      replies_(std::move(replies)),
      limits_(limits),
      buffer_(kReplyBuffer) {}

ServeChannel::~ServeChannel() { end_child(); }

std::optional<pid_t> ServeChannel::child() const {
    if (pid_ <= 0) return std::nullopt;
    return pid_;
}

std::expected<std::unique_ptr<ServeChannel>, ServeError> ServeChannel::open(std::string_view command,
                                                                           const ServeLimits& limits) {
    if (trim_white_space(command).empty())
        return std::unexpected(ServeError::protocol("no program to run: write serve: and the program with its arguments"));
    ChildPipe to_child;
    ChildPipe from_child;
    if (!to_child.open() || !from_child.open()) return std::unexpected(ServeError::io(system_error_text(errno)));
    pid_t pid = 0;
    // The command is a shell line: pipes, redirections and quoting are the shell's.
    const int spawned = spawn_child("sh", true, {"sh", "-c", std::string(command)}, to_child.read.get(),
                                    from_child.write.get(), ChildStderr::Inherit, pid, true);
    to_child.read.reset();
    from_child.write.reset();
    if (spawned != 0) return std::unexpected(ServeError::io(system_error_text(spawned)));
    // Requests are written without blocking, so that a child that stops reading meets the time limit.
    const int flags = ::fcntl(to_child.write.get(), F_GETFL);
    if (flags >= 0) ::fcntl(to_child.write.get(), F_SETFL, flags | O_NONBLOCK);
    std::unique_ptr<ServeChannel> channel(
        new ServeChannel(pid, std::move(to_child.write), std::move(from_child.read), limits));

    ServeRequest hello = ServeRequest::object();
    hello["op"] = "hello";
    hello["typed"] = true;
    std::expected<ServeReply, ServeError> reply = channel->call(hello);
    if (!reply) return std::unexpected(std::move(reply.error()));
    const ServeReply* serve = reply_member(*reply, "serve");
    if (serve == nullptr || !serve->is_number_unsigned() || serve->get<std::uint64_t>() != 1)
        return std::unexpected(ServeError::protocol("handshake failed (no {\"serve\":1})"));
    bool offers_frames = false;
    if (const ServeReply* formats = reply_member(*reply, "formats"); formats != nullptr && formats->is_array())
        for (const ServeReply& format : *formats) offers_frames = offers_frames || format == "musp";
    if (offers_frames) {
        ServeRequest choice = ServeRequest::object();
        choice["op"] = "format";
        choice["format"] = "musp";
        std::expected<ServeReply, ServeError> agreed = channel->call(choice);
        if (!agreed) return std::unexpected(std::move(agreed.error()));
        const ServeReply* ok = reply_member(*agreed, "ok");
        channel->frame_mode_ = ok != nullptr && ok->is_boolean() && ok->get<bool>();
    }
    return channel;
}

std::expected<ServeReply, ServeError> ServeChannel::call(const ServeRequest& request) {
    std::string key = compact_json(request);
    if (const auto stored = reply_cache_.find(key); stored != reply_cache_.end()) return stored->second;
    if (ended_) return std::unexpected(*ended_);
    std::expected<ServeReply, ServeError> reply = exchange(key, request);
    if (!reply) {
        ended_ = interrupt_requested() ? ServeError::protocol(kStoppedText) : reply.error();
        end_child();
        return reply;
    }
    if (const ServeReply* error = reply_member(*reply, "error"); error != nullptr && error->is_string())
        return std::unexpected(ServeError::protocol(error->get<std::string>()));
    reply_cache_.emplace(std::move(key), *reply);
    return reply;
}

std::expected<ServeReply, ServeError> ServeChannel::exchange(const std::string& key, const ServeRequest& request) {
    const Clock::time_point deadline = Clock::now() + limits_.reply_time;
    std::string text = frame_mode_ ? request_frame(request) : key;
    text += '\n';
    if (std::expected<void, ServeError> written = write_request(text, deadline); !written)
        return std::unexpected(std::move(written.error()));
    return frame_mode_ ? read_frame_reply(deadline) : read_json_reply(deadline);
}

std::expected<void, ServeError> ServeChannel::write_request(std::string_view text, Clock::time_point deadline) {
    SigpipeBlock block;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(requests_.get(), text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd ready{requests_.get(), POLLOUT, 0};
            const WaitOutcome waited = wait_interruptibly(&ready, 1, deadline);
            if (waited.end == WaitEnd::Interrupted) return std::unexpected(ServeError::protocol(kInterruptedText));
            if (waited.end == WaitEnd::TimedOut)
                return std::unexpected(
                    ServeError::protocol("the server took no request within " + time_limit_text(limits_.reply_time)));
            if (waited.end == WaitEnd::Failed)
                return std::unexpected(ServeError::io(system_error_text(waited.error_number)));
            continue;
        }
        return std::unexpected(ServeError::io(system_error_text(n < 0 ? errno : EPIPE)));
    }
    return {};
}

std::expected<bool, ServeError> ServeChannel::read_line(std::string& line, Clock::time_point deadline,
                                                        std::uint64_t& reply_size) {
    line.clear();
    for (;;) {
        if (buffered_begin_ < buffered_end_) {
            const char* start = buffer_.data() + buffered_begin_;
            const std::size_t available = buffered_end_ - buffered_begin_;
            const void* feed = std::memchr(start, '\n', available);
            const std::size_t take =
                feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(feed) - start) + 1 : available;
            reply_size += take;
            if (reply_size > limits_.reply_bytes)
                return std::unexpected(
                    ServeError::protocol("reply longer than " + std::to_string(limits_.reply_bytes) + " bytes"));
            line.append(start, take);
            buffered_begin_ += take;
            if (feed != nullptr) return true;
        }
        pollfd ready{replies_.get(), POLLIN, 0};
        const WaitOutcome waited = wait_interruptibly(&ready, 1, deadline);
        if (waited.end == WaitEnd::Interrupted) return std::unexpected(ServeError::protocol(kInterruptedText));
        if (waited.end == WaitEnd::TimedOut)
            return std::unexpected(ServeError::protocol("no reply within " + time_limit_text(limits_.reply_time)));
        if (waited.end == WaitEnd::Failed)
            return std::unexpected(ServeError::protocol(system_error_text(waited.error_number)));
        const ssize_t n = ::read(replies_.get(), buffer_.data(), buffer_.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return std::unexpected(ServeError::protocol(system_error_text(errno)));
        }
        if (n == 0) return !line.empty();
        buffered_begin_ = 0;
        buffered_end_ = static_cast<std::size_t>(n);
    }
}

std::expected<ServeReply, ServeError> ServeChannel::read_json_reply(Clock::time_point deadline) {
    std::uint64_t size = 0;
    std::string line;
    for (;;) {
        std::expected<bool, ServeError> got = read_line(line, deadline, size);
        if (!got) return std::unexpected(std::move(got.error()));
        if (!*got) return std::unexpected(ServeError::protocol("server closed the stream"));
        if (!is_utf8(line)) return std::unexpected(ServeError::protocol("stream did not contain valid UTF-8"));
        if (trim_white_space(line).empty()) continue;
        std::expected<ServeReply, std::string> parsed = parse_reply_text(line);
        if (!parsed) return std::unexpected(ServeError::protocol("bad message: " + parsed.error()));
        return std::move(*parsed);
    }
}

std::expected<ServeReply, ServeError> ServeChannel::read_frame_reply(Clock::time_point deadline) {
    std::uint64_t size = 0;
    std::string line;
    std::string frame;
    for (;;) {
        std::expected<bool, ServeError> got = read_line(line, deadline, size);
        if (!got) return std::unexpected(std::move(got.error()));
        if (!*got) {
            if (frame.empty()) return std::unexpected(ServeError::protocol("server closed the stream"));
            break;
        }
        if (!is_utf8(line)) return std::unexpected(ServeError::protocol("stream did not contain valid UTF-8"));
        if (trim_white_space(line).empty()) {
            if (frame.empty()) continue;
            break;
        }
        frame += line;
    }
    return decode_frame(frame);
}

void ServeChannel::end_child() {
    // A process forked from the owner holds a copy of the channel, but the child is not its own.
    if (pid_ > 0 && owner_ != ::getpid()) pid_ = -1;
    if (pid_ > 0) {
        // The whole group: a program the child started goes with it.
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
    }
    requests_.reset();
    replies_.reset();
    if (pid_ <= 0) return;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace tolvo
