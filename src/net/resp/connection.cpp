#include "net/resp/connection.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "core/interrupt/interrupt.h"
#include "net/http/agent.h"
#include "net/http/body_text.h"

namespace tolvo::resp {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// The host without the brackets of an IPv6 address.
std::string bare_host(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return std::string(host);
}

// A failure of the stream as this client words it, naming the server by
// `server` ("host:port"), and by `host` what the resolver could not find.
std::string worded(const net::StreamFailure& failure, const std::string& server, std::string_view host) {
    using Cause = net::StreamFailure::Cause;
    using Step = net::StreamFailure::Step;
    const std::string seconds = std::to_string(failure.seconds) + " s";
    const std::string system = std::error_code(failure.error_number, std::system_category()).message();
    switch (failure.cause) {
        case Cause::Unresolved: return "could not resolve " + std::string(host) + ": " + failure.detail;
        case Cause::Untrusted:
            return "TLS with " + server + ": the server's certificate is not trusted: " + failure.detail;
        case Cause::Tls: return "TLS with " + server + ": " + failure.detail;
        case Cause::Interrupted: return kInterruptedText;
        case Cause::Deadline: return "no whole reply from " + server + " within " + seconds;
        default: break;
    }
    const bool timed_out = failure.cause == Cause::TimedOut;
    const std::string why = timed_out ? "no answer within " + seconds : system;
    if (failure.handshake)
        return "TLS with " + server + ": " + (failure.cause == Cause::Closed ? "the server closed the connection" : why);
    if (failure.step == Step::Connecting) return "could not connect to " + server + ": " + why;
    // The next page is asked for before the last one is read: a server that closes then finds that
    // request unread, and its kernel answers it with a reset rather than an orderly end.
    if (failure.cause == Cause::Closed || (failure.cause == Cause::System && failure.error_number == ECONNRESET))
        return server + " closed the connection";
    if (!timed_out) return server + ": " + system;
    if (failure.step == Step::Writing) return server + " took nothing for " + seconds;
    return "no answer from " + server + " within " + seconds;
}

// Whether the stream failed because a wait ran past a limit.
bool timed_out(const net::StreamFailure& failure) {
    return failure.cause == net::StreamFailure::Cause::TimedOut || failure.cause == net::StreamFailure::Cause::Deadline;
}

}  // namespace

RespConnection::RespConnection(RespAddress address) : address_(std::move(address)) {}

std::string RespConnection::server_message(std::string text) const {
    // A server that does not know a command quotes its arguments: the password never shows.
    if (address_.password && !address_.password->empty())
        for (std::size_t at = 0; (at = text.find(*address_.password, at)) != std::string::npos; at += 3)
            text.replace(at, address_.password->size(), "***");
    return http::quoted_error(text);
}

std::expected<RespConnection, std::string> RespConnection::open(RespAddress address) {
    RespConnection connection(std::move(address));
    if (std::expected<void, std::string> done = connection.connect(); !done) return std::unexpected(std::move(done.error()));
    return connection;
}

std::expected<void, std::string> RespConnection::connect() {
    close();
    net::StreamOptions options;
    options.host = bare_host(address_.host);
    options.port = address_.port;
    options.tls = address_.tls;
    options.idle_seconds = http::http_timeout_from_environment();
    options.deadline_seconds = http::request_deadline_seconds(options.idle_seconds);
    std::expected<net::SocketStream, net::StreamFailure> stream = net::SocketStream::connect(options);
    if (!stream) {
        *timed_out_ = timed_out(stream.error());
        return std::unexpected(dropped(worded(stream.error(), address_.shown(), options.host)).message);
    }
    stream_ = std::make_unique<net::SocketStream>(std::move(*stream));
    reader_ = std::make_unique<ReplyReader>(
        [source = stream_.get(), shown = address_.shown(), late = timed_out_.get()](std::string& buffer)
            -> std::expected<void, std::string> {
            const std::size_t old = buffer.size();
            buffer.resize(old + kReadChunk);
            std::expected<std::size_t, net::StreamFailure> got = source->read_some(buffer.data() + old, kReadChunk);
            buffer.resize(old + (got ? *got : 0));
            *late = !got && timed_out(got.error());
            if (!got) return std::unexpected(worded(got.error(), shown, {}));
            return {};
        });
    const auto step = [&](std::string_view what, std::vector<std::string_view> arguments) -> std::expected<void, std::string> {
        std::vector<Outcome> replies = exchange({arguments});
        if (replies.front()) return {};
        return std::unexpected(std::string(what) + ": " + replies.front().error().message);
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
    ready_ = true;
    return {};
}

void RespConnection::close() {
    reader_.reset();
    stream_.reset();
    ready_ = false;
}

RespFailure RespConnection::dropped(std::string why) {
    close();
    const bool late = std::exchange(*timed_out_, false);
    if (const std::uint64_t call = interrupt_watch_serial(); call != 0 && late) {
        stalled_in_ = call;
        stall_ = why;
    }
    return RespFailure{false, std::move(why)};
}

std::optional<RespFailure> RespConnection::stalled() const {
    if (stalled_in_ == 0 || stalled_in_ != interrupt_watch_serial()) return std::nullopt;
    return RespFailure{false, stall_};
}

std::vector<RespConnection::Outcome> RespConnection::exchange(const std::vector<std::vector<std::string_view>>& commands) {
    std::vector<Outcome> outcomes;
    outcomes.reserve(commands.size());
    const auto lost = [&](std::string why) {
        outcomes.push_back(std::unexpected(dropped(std::move(why))));
        return std::move(outcomes);
    };
    // Made ready again once every reply is read (while the connection is made, by `connect`).
    const bool was_ready = std::exchange(ready_, false);
    stream_->begin_exchange();
    std::string request;
    for (const std::vector<std::string_view>& arguments : commands) request += encode_command(arguments);
    if (std::expected<void, net::StreamFailure> sent = stream_->write_all(request); !sent) {
        *timed_out_ = timed_out(sent.error());
        return lost(worded(sent.error(), address_.shown(), {}));
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        std::expected<RespValue, std::string> read = reader_->read();
        if (!read) return lost(std::move(read.error()));
        // Bytes past the last reply answer nothing that was asked: the stream is out of step.
        if (i + 1 == commands.size() && reader_->pending() != 0) return lost(address_.shown() + " sent more than its reply");
        if (const RespValue* error = first_error(*read))
            outcomes.push_back(std::unexpected(RespFailure{true, server_message(error->text)}));
        else
            outcomes.push_back(std::move(*read));
    }
    ready_ = was_ready;
    return outcomes;
}

RespConnection::Outcome RespConnection::command(const std::vector<std::string_view>& arguments) {
    std::vector<Outcome> outcomes = pipeline({arguments});
    return std::move(outcomes.front());
}

std::vector<RespConnection::Outcome> RespConnection::pipeline(const std::vector<std::vector<std::string_view>>& commands) {
    if (commands.empty()) return {};
    if (std::optional<RespFailure> stall = stalled()) {
        std::vector<Outcome> failed;
        failed.push_back(std::unexpected(std::move(*stall)));
        return failed;
    }
    if (!ready_)
        if (std::expected<void, std::string> done = connect(); !done) {
            std::vector<Outcome> failed;
            failed.push_back(std::unexpected(RespFailure{false, std::move(done.error())}));
            return failed;
        }
    return exchange(commands);
}

void RespConnection::send(const std::vector<std::string_view>& arguments) {
    unsent_.reset();
    if (std::optional<RespFailure> stall = stalled()) {
        unsent_ = std::move(*stall);
        return;
    }
    if (!ready_)
        if (std::expected<void, std::string> done = connect(); !done) {
            unsent_ = RespFailure{false, std::move(done.error())};
            return;
        }
    stream_->begin_exchange();
    if (std::expected<void, net::StreamFailure> sent = stream_->write_all(encode_command(arguments)); !sent) {
        *timed_out_ = timed_out(sent.error());
        unsent_ = dropped(worded(sent.error(), address_.shown(), {}));
    }
}

std::optional<RespFailure> RespConnection::not_sent() {
    if (unsent_) return std::exchange(unsent_, std::nullopt);
    if (!reader_) return RespFailure{false, address_.shown() + ": no command was sent"};
    return std::nullopt;
}

RespConnection::Outcome RespConnection::receive() {
    if (std::optional<RespFailure> failed = not_sent()) return std::unexpected(std::move(*failed));
    std::expected<RespValue, std::string> read = reader_->read();
    if (!read) return std::unexpected(dropped(std::move(read.error())));
    // Bytes past the reply answer nothing that was asked: the stream is out of step.
    if (reader_->pending() != 0) return std::unexpected(dropped(address_.shown() + " sent more than its reply"));
    if (const RespValue* error = first_error(*read)) return std::unexpected(RespFailure{true, server_message(error->text)});
    return std::move(*read);
}

std::expected<RespConnection::PageStart, RespFailure> RespConnection::receive_page_start() {
    if (std::optional<RespFailure> failed = not_sent()) return std::unexpected(std::move(*failed));
    std::expected<PageStart, std::string> read = reader_->read_page_start();
    if (!read) return std::unexpected(dropped(std::move(read.error())));
    // A reply that is not a page is judged as `receive` judges it.
    if (read->whole) {
        if (reader_->pending() != 0) return std::unexpected(dropped(address_.shown() + " sent more than its reply"));
        if (const RespValue* error = first_error(*read->whole))
            return std::unexpected(RespFailure{true, server_message(error->text)});
    }
    return std::move(*read);
}

std::expected<void, RespFailure> RespConnection::receive_page_texts(std::size_t count, bool next_asked,
                                                                     const std::function<void(std::string_view)>& text,
                                                                     const std::function<void(RespValue)>& other) {
    // A next page that could not be sent closed the connection.
    if (std::optional<RespFailure> failed = not_sent()) return std::unexpected(std::move(*failed));
    if (std::expected<void, std::string> read = reader_->read_page_texts(count, text, other); !read)
        return std::unexpected(dropped(std::move(read.error())));
    if (!next_asked && reader_->pending() != 0) return std::unexpected(dropped(address_.shown() + " sent more than its reply"));
    return {};
}

}  // namespace tolvo::resp
