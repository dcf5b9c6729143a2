// How opening a served adapter, or one exchange with its child, fails, and
// the bounds on one reply.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tolvo {

struct ServeError {
    enum class Kind : std::uint8_t {
        Io,        // the system refused to start the child or to take a request
        Protocol,  // the child's answer was wrong, missing or too much
    };
    Kind kind = Kind::Protocol;
    std::string message;  // the system's error text, or the protocol message

    static ServeError io(std::string message) { return {Kind::Io, std::move(message)}; }
    static ServeError protocol(std::string message) { return {Kind::Protocol, std::move(message)}; }

    // "serve: " and the message.
    std::string text() const { return "serve: " + message; }
};

// A child that takes longer than `reply_time` to complete one reply, or whose
// reply runs past `reply_bytes`, has failed the exchange: runs hold the
// interpreter lock, so a silent or endless child must not hold it forever.
struct ServeLimits {
    std::chrono::milliseconds reply_time{120'000};
    std::uint64_t reply_bytes = 268'435'456;
};

}  // namespace tolvo
