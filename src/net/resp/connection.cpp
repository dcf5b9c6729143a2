#include "net/resp/connection.h"

namespace tolvo::resp {

RespConnection::RespConnection(RespAddress address) : address_(std::move(address)) {}

std::expected<RespConnection, std::string> RespConnection::open(RespAddress address) {
    RespConnection connection(std::move(address));
    if (std::expected<void, std::string> done = connection.connect(); !done) return std::unexpected(std::move(done.error()));
    return connection;
}

std::expected<void, std::string> RespConnection::connect() {
    std::expected<std::unique_ptr<Transport>, std::string> transport = Transport::connect(address_);
    if (!transport) return std::unexpected(std::move(transport.error()));
    transport_ = std::move(*transport);
    Transport* source = transport_.get();
    reader_ = std::make_unique<ReplyReader>([source](std::string& buffer) { return source->read_some(buffer); });
    const auto step = [&](std::string_view what, std::vector<std::string_view> arguments) -> std::expected<void, std::string> {
        std::expected<RespValue, RespFailure> reply = exchange(arguments);
        if (reply) return {};
        // A server that does not know a command quotes its arguments: the password never shows.
        std::string message = std::move(reply.error().message);
        if (address_.password && !address_.password->empty())
            for (std::size_t at = 0; (at = message.find(*address_.password, at)) != std::string::npos; at += 3)
                message.replace(at, address_.password->size(), "***");
        return std::unexpected(std::string(what) + ": " + message);
    };
    if (address_.password) {
        std::vector<std::string_view> auth{"AUTH"};
        if (address_.user) auth.push_back(*address_.user);
        auth.push_back(*address_.password);
        if (std::expected<void, std::string> done = step("authenticating", auth); !done) {
            close();
            return done;
        }
    }
    if (address_.database != 0) {
        const std::string database = std::to_string(address_.database);
        if (std::expected<void, std::string> done = step("selecting database " + database, {"SELECT", database}); !done) {
            close();
            return done;
        }
    }
    return {};
}

void RespConnection::close() {
    reader_.reset();
    transport_.reset();
}

std::expected<RespValue, RespFailure> RespConnection::exchange(const std::vector<std::string_view>& arguments) {
    std::expected<RespValue, std::string> reply = [&]() -> std::expected<RespValue, std::string> {
        if (std::expected<void, std::string> sent = transport_->write_all(encode_command(arguments)); !sent)
            return std::unexpected(std::move(sent.error()));
        std::expected<RespValue, std::string> read = reader_->read();
        if (read && reader_->pending() != 0) return std::unexpected(address_.shown() + " sent more than its reply");
        return read;
    }();
    if (!reply) {
        close();
        return std::unexpected(RespFailure{false, std::move(reply.error())});
    }
    if (const RespValue* error = first_error(*reply)) return std::unexpected(RespFailure{true, error->text});
    return std::move(*reply);
}

std::expected<RespValue, RespFailure> RespConnection::command(const std::vector<std::string_view>& arguments) {
    if (!transport_)
        if (std::expected<void, std::string> done = connect(); !done)
            return std::unexpected(RespFailure{false, std::move(done.error())});
    return exchange(arguments);
}

}  // namespace tolvo::resp
