#include "net/resp/reply.h"

#include <algorithm>

#include "core/encoding/decoders.h"

namespace tolvo::resp {

namespace {

std::unexpected<std::string> broken(std::string_view what) {
    return std::unexpected("the reply is not RESP: " + std::string(what));
}

std::string_view kind_name(RespValue::Kind kind) {
    switch (kind) {
        case RespValue::Kind::Status: return "a status";
        case RespValue::Kind::Error: return "an error";
        case RespValue::Kind::Integer: return "an integer";
        case RespValue::Kind::Bulk: return "a bulk string";
        case RespValue::Kind::Nil: return "nil";
        case RespValue::Kind::Array: return "an array";
    }
    return "nil";
}

std::unexpected<std::string> not_a(std::string_view wanted, const RespValue& reply) {
    return std::unexpected("expected " + std::string(wanted) + ", the reply holds " +
                           std::string(kind_name(reply.kind)));
}

}  // namespace

RespValue RespValue::of_bulk(std::string text) {
    RespValue v;
    v.kind = Kind::Bulk;
    v.text = std::move(text);
    return v;
}

std::expected<void, std::string> ReplyReader::more() {
    // What was read is dropped once it is half the buffer, so a long reply
    // keeps only its unread tail.
    if (at_ > 0 && at_ * 2 >= buffer_.size()) {
        buffer_.erase(0, at_);
        at_ = 0;
    }
    return fill_(buffer_);
}

std::expected<std::string_view, std::string> ReplyReader::line() {
    std::size_t searched = 0;  // bytes after at_ known to hold no CRLF start
    for (;;) {
        const std::size_t found = std::string_view(buffer_).find("\r\n", at_ + searched);
        if (found != std::string_view::npos) {
            if (found - at_ > kMaxLine) return broken("a line longer than " + std::to_string(kMaxLine) + " bytes");
            const std::string_view text = std::string_view(buffer_).substr(at_, found - at_);
            at_ = found + 2;
            return text;
        }
        // The last byte may be the CR of the line's end.
        if (pending() > kMaxLine + 1) return broken("a line longer than " + std::to_string(kMaxLine) + " bytes");
        searched = pending() > 0 ? pending() - 1 : 0;
        if (std::expected<void, std::string> got = more(); !got) return std::unexpected(std::move(got.error()));
    }
}

std::expected<std::int64_t, std::string> ReplyReader::number() {
    std::expected<std::string_view, std::string> text = line();
    if (!text) return std::unexpected(std::move(text.error()));
    std::string_view digits = *text;
    const bool negative = digits.starts_with('-');
    if (negative) digits.remove_prefix(1);
    if (digits.empty()) return broken("a number with no digits");
    std::uint64_t n = 0;
    const std::uint64_t limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (const char c : digits) {
        if (c < '0' || c > '9') return broken("a number holding '" + std::string(1, c) + "'");
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (n > (limit - digit) / 10) return broken("a number beyond 64 bits");
        n = n * 10 + digit;
    }
    return negative ? static_cast<std::int64_t>(0 - n) : static_cast<std::int64_t>(n);
}

std::expected<RespValue, std::string> ReplyReader::read() {
    held_ = 0;
    return value(0);
}

namespace {

constexpr std::uint64_t kValueCost = 4 * sizeof(RespValue);

}  // namespace

std::expected<void, std::string> ReplyReader::charge(std::uint64_t bytes) {
    if (bytes > kMaxReply - held_) return broken("a reply larger than " + std::to_string(kMaxReply) + " bytes");
    held_ += bytes;
    return {};
}

std::expected<void, std::string> ReplyReader::await_byte() {
    while (pending() == 0)
        if (std::expected<void, std::string> got = more(); !got) return std::unexpected(std::move(got.error()));
    return {};
}

std::expected<RespValue, std::string> ReplyReader::array(std::int64_t count, int depth) {
    RespValue out;
    if (count == -1) return out;
    if (count < 0) return broken("a negative length");
    if (depth >= kReplyNesting) return broken("arrays nested deeper than " + std::to_string(kReplyNesting));
    if (static_cast<std::uint64_t>(count) > (kMaxReply - held_) / kValueCost)
        return broken("an array of " + std::to_string(count) + " elements, more than a reply of " +
                      std::to_string(kMaxReply) + " bytes holds");
    out.kind = RespValue::Kind::Array;
    // An element takes three bytes at least: room only for what may have come.
    out.items.reserve(std::min<std::uint64_t>(static_cast<std::uint64_t>(count), pending() / 3 + 1));
    for (std::int64_t i = 0; i < count; ++i) {
        std::expected<RespValue, std::string> item = value(depth + 1);
        if (!item) return std::unexpected(std::move(item.error()));
        out.items.push_back(std::move(*item));
    }
    return out;
}

std::expected<ReplyReader::PageStart, std::string> ReplyReader::read_page_start() {
    held_ = 0;
    PageStart page;
    const auto whole = [&page](std::expected<RespValue, std::string> value) -> std::expected<PageStart, std::string> {
        if (!value) return std::unexpected(std::move(value.error()));
        page.whole = std::move(*value);
        return std::move(page);
    };
    if (std::expected<void, std::string> got = await_byte(); !got) return std::unexpected(std::move(got.error()));
    if (buffer_[at_] != '*') return whole(value(0));
    // What `value` charges and checks for the outer array and its two elements, in the same order.
    if (std::expected<void, std::string> room = charge(kValueCost); !room) return std::unexpected(std::move(room.error()));
    ++at_;
    std::expected<std::int64_t, std::string> count = number();
    if (!count) return std::unexpected(std::move(count.error()));
    if (*count != 2) return whole(array(*count, 0));
    RespValue out;
    out.kind = RespValue::Kind::Array;
    std::expected<RespValue, std::string> cursor = value(1);
    if (!cursor) return std::unexpected(std::move(cursor.error()));
    out.items.push_back(std::move(*cursor));
    const RespValue::Kind kind = out.items[0].kind;
    if (std::expected<void, std::string> got = await_byte(); !got) return std::unexpected(std::move(got.error()));
    if ((kind != RespValue::Kind::Bulk && kind != RespValue::Kind::Status) || buffer_[at_] != '*') {
        std::expected<RespValue, std::string> listed = value(1);
        if (!listed) return std::unexpected(std::move(listed.error()));
        out.items.push_back(std::move(*listed));
        return whole(std::move(out));
    }
    if (std::expected<void, std::string> room = charge(kValueCost); !room) return std::unexpected(std::move(room.error()));
    ++at_;
    std::expected<std::int64_t, std::string> texts = number();
    if (!texts) return std::unexpected(std::move(texts.error()));
    if (*texts < 0 || static_cast<std::uint64_t>(*texts) > (kMaxReply - held_) / kValueCost) {
        std::expected<RespValue, std::string> listed = array(*texts, 1);
        if (!listed) return std::unexpected(std::move(listed.error()));
        out.items.push_back(std::move(*listed));
        return whole(std::move(out));
    }
    page.cursor = std::move(out.items[0].text);
    page.count = static_cast<std::size_t>(*texts);
    return page;
}

std::expected<void, std::string> ReplyReader::read_page_texts(std::size_t count,
                                                              const std::function<void(std::string_view)>& text,
                                                              const std::function<void(RespValue)>& other) {
    for (std::size_t i = 0; i < count; ++i) {
        if (std::expected<void, std::string> got = await_byte(); !got) return std::unexpected(std::move(got.error()));
        if (buffer_[at_] != '$') {
            std::expected<RespValue, std::string> item = value(2);
            if (!item) return std::unexpected(std::move(item.error()));
            other(std::move(*item));
            continue;
        }
        // A bulk string as `value` reads it, left in the buffer.
        if (std::expected<void, std::string> room = charge(kValueCost); !room) return std::unexpected(std::move(room.error()));
        ++at_;
        std::expected<std::optional<std::string_view>, std::string> body = bulk_body();
        if (!body) return std::unexpected(std::move(body.error()));
        if (!*body) other(RespValue{});
        else text(**body);
    }
    return {};
}

std::expected<std::optional<std::string_view>, std::string> ReplyReader::bulk_body() {
    std::expected<std::int64_t, std::string> length = number();
    if (!length) return std::unexpected(std::move(length.error()));
    if (*length == -1) return std::nullopt;
    if (*length < 0) return broken("a negative length");
    if (*length > kMaxBulk) return broken("a bulk string longer than " + std::to_string(kMaxBulk) + " bytes");
    const auto size = static_cast<std::size_t>(*length);
    if (std::expected<void, std::string> room = charge(size); !room) return std::unexpected(std::move(room.error()));
    while (pending() < size + 2)
        if (std::expected<void, std::string> got = more(); !got) return std::unexpected(std::move(got.error()));
    if (buffer_.compare(at_ + size, 2, "\r\n") != 0) return broken("a bulk string not ended by CRLF");
    const std::string_view body = std::string_view(buffer_).substr(at_, size);
    at_ += size + 2;
    return body;
}

std::expected<RespValue, std::string> ReplyReader::value(int depth) {
    if (std::expected<void, std::string> room = charge(kValueCost); !room) return std::unexpected(std::move(room.error()));
    if (std::expected<void, std::string> got = await_byte(); !got) return std::unexpected(std::move(got.error()));
    const char type = buffer_[at_++];
    RespValue out;
    switch (type) {
        case '+':
        case '-': {
            std::expected<std::string_view, std::string> text = line();
            if (!text) return std::unexpected(std::move(text.error()));
            out.kind = type == '+' ? RespValue::Kind::Status : RespValue::Kind::Error;
            if (std::expected<void, std::string> room = charge(text->size()); !room)
                return std::unexpected(std::move(room.error()));
            out.text = std::string(*text);
            return out;
        }
        case ':': {
            std::expected<std::int64_t, std::string> n = number();
            if (!n) return std::unexpected(std::move(n.error()));
            out.kind = RespValue::Kind::Integer;
            out.integer = *n;
            return out;
        }
        case '$': {
            std::expected<std::optional<std::string_view>, std::string> body = bulk_body();
            if (!body) return std::unexpected(std::move(body.error()));
            if (!*body) return out;
            out.kind = RespValue::Kind::Bulk;
            out.text = std::string(**body);
            return out;
        }
        case '*': {
            std::expected<std::int64_t, std::string> count = number();
            if (!count) return std::unexpected(std::move(count.error()));
            return array(*count, depth);
        }
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(type);
            return broken(std::string("an unknown type byte 0x") + kHex[byte >> 4] + kHex[byte & 15]);
        }
    }
}

std::string encode_command(const std::vector<std::string_view>& arguments) {
    std::string out = "*" + std::to_string(arguments.size()) + "\r\n";
    for (const std::string_view argument : arguments) {
        out += '$';
        out += std::to_string(argument.size());
        out += "\r\n";
        out += argument;
        out += "\r\n";
    }
    return out;
}

const RespValue* first_error(const RespValue& reply) {
    if (reply.kind == RespValue::Kind::Error) return &reply;
    for (const RespValue& item : reply.items)
        if (const RespValue* error = first_error(item)) return error;
    return nullptr;
}

std::expected<std::string_view, std::string> utf8_text(std::string_view bytes) {
    const std::size_t valid = encoding_detail::valid_utf8_prefix(bytes);
    if (valid != bytes.size()) return std::unexpected("a text of the reply is not UTF-8 at byte " + std::to_string(valid));
    return bytes;
}

std::expected<std::string_view, std::string> reply_text_view(const RespValue& reply) {
    if (reply.kind == RespValue::Kind::Status) return reply.text;
    if (reply.kind != RespValue::Kind::Bulk) return not_a("a text", reply);
    return utf8_text(reply.text);
}

std::expected<std::string, std::string> reply_text(const RespValue& reply) {
    std::expected<std::string_view, std::string> text = reply_text_view(reply);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::string(*text);
}

std::optional<std::string> reply_lossy_text(const RespValue& reply) {
    if (reply.kind == RespValue::Kind::Status) return reply.text;
    if (reply.kind != RespValue::Kind::Bulk) return std::nullopt;
    if (encoding_detail::valid_utf8_prefix(reply.text) == reply.text.size()) return reply.text;
    std::string out;
    std::uint64_t replaced = 0;
    encoding_detail::decode_into(reply.text, utf8_encoding(), out, replaced);
    return out;
}

std::expected<std::int64_t, std::string> reply_integer(const RespValue& reply) {
    if (reply.kind != RespValue::Kind::Integer) return not_a("an integer", reply);
    return reply.integer;
}

std::expected<std::vector<std::string>, std::string> reply_texts(const RespValue& reply) {
    if (reply.kind != RespValue::Kind::Array) return not_a("an array", reply);
    std::vector<std::string> out;
    out.reserve(reply.items.size());
    for (const RespValue& item : reply.items) {
        std::expected<std::string, std::string> text = reply_text(item);
        if (!text) return std::unexpected(std::move(text.error()));
        out.push_back(std::move(*text));
    }
    return out;
}

std::expected<std::vector<std::pair<std::string, std::string>>, std::string> reply_text_pairs(const RespValue& reply) {
    std::expected<std::vector<std::string>, std::string> texts = reply_texts(reply);
    if (!texts) return std::unexpected(std::move(texts.error()));
    if (texts->size() % 2 != 0)
        return std::unexpected("expected pairs, the reply holds " + std::to_string(texts->size()) + " texts");
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(texts->size() / 2);
    for (std::size_t i = 0; i < texts->size(); i += 2) out.emplace_back(std::move((*texts)[i]), std::move((*texts)[i + 1]));
    return out;
}

}  // namespace tolvo::resp
