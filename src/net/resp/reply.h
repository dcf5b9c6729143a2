// RESP2 replies: the value a server sends back, read from a buffer that a
// source fills on demand, so that a reply of any size is read in one pass.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvo::resp {

struct RespValue {
    enum class Kind : std::uint8_t { Status, Error, Integer, Bulk, Nil, Array };
    Kind kind = Kind::Nil;
    std::int64_t integer = 0;
    std::string text;  // Status, Error, Bulk: the bytes as sent
    std::vector<RespValue> items;

    static RespValue of_bulk(std::string text);
};

// Arrays nested deeper than this are refused, and so is a bulk string longer
// than the servers' own largest (512 MiB), a status, error or length line
// longer than the servers' own inline limit (64 KiB), and a whole reply that
// would hold more than one largest bulk string: its texts and, for every
// value, four times the room a value takes, so that arrays of small values
// are bounded in memory as texts are.
inline constexpr int kReplyNesting = 128;
inline constexpr std::int64_t kMaxBulk = 512LL * 1024 * 1024;
inline constexpr std::size_t kMaxLine = 64 * 1024;
inline constexpr std::uint64_t kMaxReply = kMaxBulk + kMaxLine;

// Reads replies one after another from the bytes `fill` appends to the
// buffer; `fill` fails with the reason when no more bytes come.
class ReplyReader {
public:
    using Fill = std::function<std::expected<void, std::string>(std::string& buffer)>;
    explicit ReplyReader(Fill fill) : fill_(std::move(fill)) {}

    // The next whole reply, or why it does not read. After a failure the
    // reader is out of step with the stream and must not be used again.
    std::expected<RespValue, std::string> read();

    // Bytes received but not yet read.
    std::size_t pending() const { return buffer_.size() - at_; }

    // A page of a cursor listing, read as it comes: an array of a cursor, a text, and an array of
    // texts. `read_page_start` reads up to the count of the texts, so that the next page can be
    // asked for while this one's texts are still on their way; `read_page_texts` then hands each
    // text over as it stands in the buffer. A reply of any other shape is read whole, as `read`
    // reads it, and stands in `whole`.
    struct PageStart {
        std::optional<RespValue> whole;
        std::string cursor;
        std::size_t count = 0;
    };
    std::expected<PageStart, std::string> read_page_start();
    // The `count` texts of the page begun: each bulk string to `text`, seen in the buffer and valid
    // during the call, and every other value to `other`, read whole, in their order.
    std::expected<void, std::string> read_page_texts(std::size_t count, const std::function<void(std::string_view)>& text,
                                                     const std::function<void(RespValue)>& other);

private:
    std::expected<RespValue, std::string> value(int depth);
    // The elements of an array whose count was read.
    std::expected<RespValue, std::string> array(std::int64_t count, int depth);
    // Until a byte is unread.
    std::expected<void, std::string> await_byte();
    std::expected<std::string_view, std::string> line();
    std::expected<std::int64_t, std::string> number();
    // After a "$": the bulk string's length and bytes, up to its CRLF, viewed in the buffer
    // (valid until the buffer next grows); none for the null string.
    std::expected<std::optional<std::string_view>, std::string> bulk_body();
    std::expected<void, std::string> more();
    // Counts `bytes` against the whole reply's cap.
    std::expected<void, std::string> charge(std::uint64_t bytes);

    Fill fill_;
    std::uint64_t held_ = 0;  // what the reply being read holds, as the cap counts it
    std::string buffer_;
    std::size_t at_ = 0;
};

// The command as RESP sends it: an array of bulk strings.
std::string encode_command(const std::vector<std::string_view>& arguments);

// The first error anywhere in the reply, depth first; null when none.
const RespValue* first_error(const RespValue& reply);

// The reply as each of the forms a command's answer is read in; the failure
// says what the reply held instead.
std::expected<std::string, std::string> reply_text(const RespValue& reply);  // a status, or a UTF-8 bulk string
// The bytes of a bulk string as a text, or why not: the first byte that is not UTF-8.
std::expected<std::string_view, std::string> utf8_text(std::string_view bytes);
// The same as reply_text, seen in place: valid while the reply is.
std::expected<std::string_view, std::string> reply_text_view(const RespValue& reply);
// A status as it stands, a bulk string as UTF-8 with each malformed sequence
// replaced by U+FFFD; none for any other kind.
std::optional<std::string> reply_lossy_text(const RespValue& reply);
std::expected<std::int64_t, std::string> reply_integer(const RespValue& reply);
std::expected<std::vector<std::string>, std::string> reply_texts(const RespValue& reply);
std::expected<std::vector<std::pair<std::string, std::string>>, std::string> reply_text_pairs(const RespValue& reply);

}  // namespace tolvo::resp
