// A blocking RESP2 client connection: connect, AUTH when the address has a
// password, SELECT when it names a database other than 0, then commands and
// their whole replies: one at a time, or several sent at once and their
// replies read in order. A failure of the stream or a reply that
// does not read closes the connection, since the stream may be out of step;
// the next command connects anew, so a half-read reply is never taken for
// the answer to a later command. But once a wait timed out in a call, every
// later command of that call fails at once with the same message, so that a
// server that stopped answering costs one limit and not one for each key left.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/resp/address.h"
#include "net/resp/reply.h"
#include "net/socket/stream.h"

namespace tolvo::resp {

struct RespFailure {
    bool server_error = false;  // the server answered with an error reply; the connection stays
    std::string message;        // the error reply's text, or what failed
};

class RespConnection {
public:
    static std::expected<RespConnection, std::string> open(RespAddress address);

    using Outcome = std::expected<RespValue, RespFailure>;

    Outcome command(const std::vector<std::string_view>& arguments);
    // The commands in one write, then their replies in order: one outcome for each command as
    // `command` gives it, until a failure of the stream, which the command it struck holds and
    // which closes the connection: the commands after it have no outcome.
    std::vector<Outcome> pipeline(const std::vector<std::vector<std::string_view>>& commands);
    // The command alone, and its reply read later by `receive`, so that the caller works while the
    // server answers; nothing else goes over the connection in between. A failure to send is
    // the outcome `receive` gives then.
    void send(const std::vector<std::string_view>& arguments);
    Outcome receive();
    // A reply of a cursor listing read as it comes (see ReplyReader::read_page_start): the start,
    // after which the next page may be sent, then its texts. A reply that is no page, and a server
    // error, come as `receive` gives them. The texts read after the next page was asked for cannot
    // tell bytes beyond the reply from the next one's; else they must end the bytes received.
    using PageStart = ReplyReader::PageStart;
    // An error reply's text as messages quote it: the password masked, then cut.
    std::string server_message(std::string text) const;
    std::expected<PageStart, RespFailure> receive_page_start();
    std::expected<void, RespFailure> receive_page_texts(std::size_t count, bool next_asked,
                                                        const std::function<void(std::string_view)>& text,
                                                        const std::function<void(RespValue)>& other);

private:
    explicit RespConnection(RespAddress address);
    std::expected<void, std::string> connect();
    void close();
    // Why no reply can be read: the command did not go, or none was sent.
    std::optional<RespFailure> not_sent();
    // The connection closed after a failure of the stream (or where the reader holds bytes past
    // a reply), the failure kept for the rest of the call when a wait timed out
    // (`*timed_out_`): the failure to give.
    RespFailure dropped(std::string why);
    std::vector<Outcome> exchange(const std::vector<std::vector<std::string_view>>& commands);
    // The failure of a wait that timed out earlier in this call, when one did.
    std::optional<RespFailure> stalled() const;

    RespAddress address_;
    std::unique_ptr<net::SocketStream> stream_;  // on the heap: the reader holds its address
    std::unique_ptr<ReplyReader> reader_;
    std::optional<RespFailure> unsent_;  // why the command `send` took did not go
    // Whether the last failure of the stream was a wait that timed out: on the heap, as the
    // reader holds its address.
    std::unique_ptr<bool> timed_out_ = std::make_unique<bool>(false);
    // The call (its interrupt watch's serial) in which a wait timed out, and its message.
    std::uint64_t stalled_in_ = 0;
    std::string stall_;
    // Whether the connection is made and every reply of an exchange read: not while it is made or
    // an exchange's replies are read, so that one left part-way (memory ran out) is made anew by
    // the next exchange rather than used unready or its replies taken for the next one's.
    bool ready_ = false;
};

}  // namespace tolvo::resp
