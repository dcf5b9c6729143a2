// The child process behind a served adapter and the exchange of one request
// and its reply with it: starting the program, the hello and the choice of
// JSON lines or musp frames, the reply cache, the bounds on a reply, and the
// end of the child.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/process/child_spawn.h"
#include "open/serve/error.h"
#include "open/serve/json.h"

namespace tolvo {

class ServeChannel {
public:
    // Starts `sh -c` with the command, its standard input and output on
    // pipes and its standard error the caller's, in a process group of its
    // own, then says hello and agrees on frames when the child offers them.
    static std::expected<std::unique_ptr<ServeChannel>, ServeError> open(std::string_view command,
                                                                         const ServeLimits& limits);

    ServeChannel(const ServeChannel&) = delete;
    ServeChannel& operator=(const ServeChannel&) = delete;
    // Kills the child and waits for it.
    ~ServeChannel();

    // One exchange: the stored reply of an earlier equal request, else the
    // child's reply. A reply whose "error" is a string is that failure and is
    // not stored. Any other failure ends the child: later requests that the
    // cache cannot answer fail at once with the same failure, since replies
    // are matched to requests by order alone and could no longer be trusted.
    // Every wait on the child (the hello, each request and reply) ends within
    // a wait slice of Ctrl-C, and ends the child the same way.
    std::expected<ServeReply, ServeError> call(const ServeRequest& request);

    bool frame_mode() const { return frame_mode_; }
    // The child's process id, while it runs.
    std::optional<pid_t> child() const;

private:
    ServeChannel(pid_t pid, UniqueFd requests, UniqueFd replies, const ServeLimits& limits);

    using Clock = std::chrono::steady_clock;

    std::expected<void, ServeError> write_request(std::string_view text, Clock::time_point deadline);
    // One line with its line feed (the last may lack one); false at the end
    // of the stream.
    std::expected<bool, ServeError> read_line(std::string& line, Clock::time_point deadline,
                                              std::uint64_t& reply_size);
    std::expected<ServeReply, ServeError> read_json_reply(Clock::time_point deadline);
    std::expected<ServeReply, ServeError> read_frame_reply(Clock::time_point deadline);
    std::expected<ServeReply, ServeError> exchange(const std::string& key, const ServeRequest& request);
    void end_child();

    pid_t pid_;
    pid_t owner_;  // the process that started the child; a forked copy leaves it alone
    UniqueFd requests_;
    UniqueFd replies_;
    ServeLimits limits_;
    std::vector<char> buffer_;
    std::size_t buffered_begin_ = 0;
    std::size_t buffered_end_ = 0;
    bool frame_mode_ = false;
    std::unordered_map<std::string, ServeReply> reply_cache_;
    std::optional<ServeError> ended_;
};

}  // namespace tolvo
