// A blocking RESP2 client connection: connect, AUTH when the address has a
// password, SELECT when it names a database other than 0, then one command
// and its whole reply at a time. A failure of the stream or a reply that
// does not read closes the connection, since the stream may be out of step;
// the next command connects anew, so a half-read reply is never taken for
// the answer to a later command.
#pragma once

#include <expected>
#include <memory>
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

    std::expected<RespValue, RespFailure> command(const std::vector<std::string_view>& arguments);

private:
    explicit RespConnection(RespAddress address);
    std::expected<void, std::string> connect();
    void close();
    std::expected<RespValue, RespFailure> exchange(const std::vector<std::string_view>& arguments);

    RespAddress address_;
    std::unique_ptr<net::SocketStream> stream_;  // on the heap: the reader holds its address
    std::unique_ptr<ReplyReader> reader_;
};

}  // namespace tolvo::resp
