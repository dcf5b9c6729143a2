#include "graph/memgraph/bolt/connection.h"

#include "graph/memgraph/bolt/structures.h"
#include "net/http/body_text.h"

namespace tolvo::bolt {

namespace {

using ConnectionKind = PackValue::Kind;

constexpr std::string_view kUserAgent = "tolvo/0.38.0";
// The magic, then 4.4 down to 4.0 as one range, then 4.1 and 4.0 alone for
// servers that read no ranges.
constexpr char kHandshake[] = {'\x60', '\x60', '\xB0', '\x17', 0, 4, 4, 4, 0, 0, 1, 4, 0, 0, 0, 4, 0, 0, 0, 0};
constexpr std::size_t kReadSize = 65536;

BoltError io_error(std::string_view text, bool before_answer) {
    return {BoltError::Kind::Io, "an IO error occurred: " + std::string(text), before_answer};
}

bool is(const PackValue& message, std::uint8_t message_tag) {
    return message.kind == ConnectionKind::Struct && message.tag == message_tag;
}

const PackValue* metadata(const PackValue& message) {
    if (message.items.empty() || message.items.front().kind != ConnectionKind::Map) return nullptr;
    return &message.items.front();
}

std::string message_debug(const PackValue& message) {
    std::string name;
    switch (message.tag) {
        case tag::kSuccess: name = "SUCCESS"; break;
        case tag::kRecord: name = "RECORD"; break;
        case tag::kIgnored: name = "IGNORED"; break;
        case tag::kFailure: name = "FAILURE"; break;
        default: return debug_text(message);
    }
    for (const PackValue& field : message.items) name += " " + debug_text(field);
    return name;
}

BoltError unexpected(std::string_view request, const PackValue& message) {
    return {BoltError::Kind::Unexpected, "unexpected response for " + std::string(request) + ": " + http::quoted_error(message_debug(message))};
}

BoltError refused(const PackValue& failure) {
    const PackValue* meta = metadata(failure);
    const PackValue* code = meta != nullptr ? map_entry(*meta, "code") : nullptr;
    const PackValue* message = meta != nullptr ? map_entry(*meta, "message") : nullptr;
    const auto text = [](const PackValue* value) {
        return value != nullptr && value->kind == ConnectionKind::String ? value->text : std::string();
    };
    return {BoltError::Kind::Refused,
            "Neo4j error `" + http::quoted_error(text(code)) + "`: " + http::quoted_error(text(message))};
}

PackValue text_entry_map(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
    PackValue map = PackValue::map();
    for (const auto& [key, value] : entries) map.entries.emplace_back(std::string(key), PackValue::of_text(std::string(value)));
    return map;
}

// The room a decoded value takes, as the cap on a whole result counts it.
std::uint64_t value_cost(const PackValue& value) {
    std::uint64_t cost = sizeof(PackValue) + value.text.size();
    for (const PackValue& item : value.items) cost += value_cost(item);
    for (const auto& [key, item] : value.entries) cost += key.size() + value_cost(item);
    return cost;
}

// A peer that answers every PULL with more to come and no record is given up after this many.
constexpr int kMaxEmptyPages = 100;

std::string hex_bytes(std::string_view bytes) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        if (!out.empty()) out += ' ';
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0x0F];
    }
    return out;
}

}  // namespace

std::optional<std::size_t> QueryResult::column(std::string_view name) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i] == name) return i;
    return std::nullopt;
}

BoltConnection::BoltConnection(net::SocketStream stream) : stream_(std::move(stream)) {}

std::expected<BoltConnection, BoltError> BoltConnection::open(const net::StreamOptions& options,
                                                              std::string_view address, const Login& login) {
    std::expected<net::SocketStream, net::StreamFailure> stream = net::SocketStream::connect(options);
    if (!stream)
        return std::unexpected(io_error("connecting to " + std::string(address) + ": " + stream.error().text(), false));
    BoltConnection connection(std::move(*stream));
    connection.stream_.begin_exchange();
    if (std::expected<void, BoltError> agreed = connection.handshake(); !agreed) return std::unexpected(agreed.error());

    PackValue hello = PackValue::structure(tag::kHello);
    hello.items.push_back(login.user.empty() && login.password.empty()
                              ? text_entry_map({{"user_agent", kUserAgent}, {"scheme", "none"}})
                              : text_entry_map({{"user_agent", kUserAgent},
                                                {"scheme", "basic"},
                                                {"principal", login.user},
                                                {"credentials", login.password}}));
    if (std::expected<void, BoltError> sent = connection.send(hello); !sent) return std::unexpected(sent.error());
    std::expected<PackValue, BoltError> reply = connection.receive("HELLO");
    if (!reply) return std::unexpected(reply.error());
    if (is(*reply, tag::kFailure)) return std::unexpected(refused(*reply));
    if (!is(*reply, tag::kSuccess)) return std::unexpected(unexpected("HELLO", *reply));
    return connection;
}

std::expected<void, BoltError> BoltConnection::handshake() {
    const std::string_view greeting(kHandshake, sizeof kHandshake);
    if (std::expected<void, net::StreamFailure> sent = stream_.write_all(greeting); !sent) {
        usable_ = false;
        return std::unexpected(io_error(sent.error().text(), false));
    }
    char answer[4];
    std::size_t have = 0;
    while (have < sizeof answer) {
        std::expected<std::size_t, net::StreamFailure> got = stream_.read_some(answer + have, sizeof answer - have);
        if (!got) {
            usable_ = false;
            return std::unexpected(io_error(got.error().text(), false));
        }
        have += *got;
    }
    const std::string_view chosen(answer, sizeof answer);
    if (chosen[0] == 0 && chosen[1] == 0 && chosen[3] == 4 && chosen[2] >= 0 && chosen[2] <= 4) return {};
    usable_ = false;
    if (chosen == std::string_view("\0\0\0\0", 4))
        return std::unexpected(BoltError{BoltError::Kind::Unexpected, "the server speaks none of the Bolt versions 4.0 to 4.4"});
    return std::unexpected(BoltError{BoltError::Kind::Unexpected,
                                     "the server answered the Bolt handshake with " + hex_bytes(chosen) +
                                         ", not a version from 4.0 to 4.4"});
}

std::expected<void, BoltError> BoltConnection::send(const PackValue& message) {
    std::string packed;
    pack(message, packed);
    std::string framed;
    framed.reserve(packed.size() + packed.size() / 0xFFFF * 2 + 4);
    append_chunked(packed, framed);
    if (std::expected<void, net::StreamFailure> sent = stream_.write_all(framed); !sent) {
        usable_ = false;
        return std::unexpected(io_error(sent.error().text(), !answered_));
    }
    return {};
}

std::expected<PackValue, BoltError> BoltConnection::receive(std::string_view request) {
    std::optional<std::string> message = reader_.next();
    while (!message) {
        if (reader_.oversized()) {
            usable_ = false;
            return std::unexpected(io_error("a message larger than " + std::to_string(kMaxMessage) + " bytes", !answered_));
        }
        buffer_.resize(kReadSize);
        std::expected<std::size_t, net::StreamFailure> got = stream_.read_some(buffer_.data(), buffer_.size());
        if (!got) {
            usable_ = false;
            return std::unexpected(io_error(got.error().text(), !answered_));
        }
        reader_.feed(std::string_view(buffer_.data(), *got));
        message = reader_.next();
    }
    answered_ = true;
    std::expected<PackValue, std::string> value = unpack(*message);
    if (!value || value->kind != ConnectionKind::Struct) {
        usable_ = false;
        return std::unexpected(BoltError{BoltError::Kind::Unexpected,
                                         "unexpected response for " + std::string(request) + ": " +
                                             (value ? "a message that is no structure"
                                                    : "a message that does not decode: " + value.error())});
    }
    return std::move(*value);
}

void BoltConnection::reset() {
    if (!usable_ || !send(PackValue::structure(tag::kReset))) return;
    for (;;) {
        std::expected<PackValue, BoltError> reply = receive("RESET");
        if (reply && is(*reply, tag::kIgnored)) continue;
        if (!reply || !is(*reply, tag::kSuccess)) usable_ = false;
        return;
    }
}

std::expected<QueryResult, BoltError> BoltConnection::run(std::string_view query, const PackValue& parameters,
                                                          std::string_view database, std::int64_t fetch_size) {
    answered_ = false;
    // The whole run, every page of it, keeps one deadline.
    stream_.begin_exchange();
    PackValue run = PackValue::structure(tag::kRun);
    run.items.push_back(PackValue::of_text(std::string(query)));
    run.items.push_back(parameters);
    run.items.push_back(text_entry_map({{"db", database}}));
    if (std::expected<void, BoltError> sent = send(run); !sent) return std::unexpected(sent.error());
    std::expected<PackValue, BoltError> reply = receive("RUN");
    if (!reply) return std::unexpected(reply.error());
    if (!is(*reply, tag::kSuccess)) {
        const BoltError error = is(*reply, tag::kFailure) ? refused(*reply) : unexpected("RUN", *reply);
        reset();
        return std::unexpected(error);
    }
    QueryResult result;
    const PackValue* meta = metadata(*reply);
    std::optional<std::int64_t> qid;
    if (meta != nullptr) {
        if (const PackValue* fields = map_entry(*meta, "fields"); fields != nullptr && fields->kind == ConnectionKind::List)
            for (const PackValue& field : fields->items)
                result.fields.push_back(field.kind == ConnectionKind::String ? field.text : std::string());
        if (const PackValue* id = map_entry(*meta, "qid"); id != nullptr && id->kind == ConnectionKind::Int) qid = id->integer;
    }
    std::uint64_t held = 0;
    int empty_pages = 0;
    for (;;) {
        const std::size_t rows_before = result.rows.size();
        PackValue pull = PackValue::structure(tag::kPull);
        PackValue extra = PackValue::map();
        extra.entries.emplace_back("n", PackValue::of_int(fetch_size));
        if (qid) extra.entries.emplace_back("qid", PackValue::of_int(*qid));
        pull.items.push_back(std::move(extra));
        if (std::expected<void, BoltError> sent = send(pull); !sent) return std::unexpected(sent.error());
        bool more = false;
        for (;;) {
            std::expected<PackValue, BoltError> message = receive("PULL");
            if (!message) return std::unexpected(message.error());
            if (is(*message, tag::kRecord) && !message->items.empty() && message->items.front().kind == ConnectionKind::List) {
                held += value_cost(message->items.front());
                if (held > kMaxMessage) {
                    usable_ = false;
                    return std::unexpected(BoltError{BoltError::Kind::Unexpected,
                                                     "the result holds more than " + std::to_string(kMaxMessage) +
                                                         " bytes"});
                }
                result.rows.push_back(std::move(message->items.front().items));
                continue;
            }
            if (!is(*message, tag::kSuccess)) {
                const BoltError error = unexpected("PULL", *message);
                reset();
                return std::unexpected(error);
            }
            const PackValue* summary = metadata(*message);
            const PackValue* has_more = summary != nullptr ? map_entry(*summary, "has_more") : nullptr;
            more = has_more != nullptr && has_more->kind == ConnectionKind::Bool && has_more->boolean;
            break;
        }
        if (!more) return result;
        empty_pages = result.rows.size() == rows_before ? empty_pages + 1 : 0;
        if (empty_pages >= kMaxEmptyPages) {
            usable_ = false;
            return std::unexpected(BoltError{BoltError::Kind::Unexpected,
                                             "the server answered " + std::to_string(kMaxEmptyPages) +
                                                 " pages in a row with no record and more to come"});
        }
    }
}

void BoltConnection::close() {
    if (usable_) (void)send(PackValue::structure(tag::kGoodbye));
    usable_ = false;
}

}  // namespace tolvo::bolt
