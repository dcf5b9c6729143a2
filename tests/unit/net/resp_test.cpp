#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "net/resp/address.h"
#include "net/resp/reply.h"

namespace tolvo::resp {
namespace {

// A reply written back compactly: kinds and texts, so that a row shows the whole value.
std::string shown(const RespValue& v) {
    switch (v.kind) {
        case RespValue::Kind::Status: return "+" + v.text;
        case RespValue::Kind::Error: return "-" + v.text;
        case RespValue::Kind::Integer: return ":" + std::to_string(v.integer);
        case RespValue::Kind::Bulk: return "$" + v.text;
        case RespValue::Kind::Nil: return "nil";
        case RespValue::Kind::Array: {
            std::string out = "[";
            for (std::size_t i = 0; i < v.items.size(); ++i) out += (i ? " " : "") + shown(v.items[i]);
            return out + "]";
        }
    }
    return "?";
}

// The bytes handed over `step` at a time, then "the stream ended".
ReplyReader::Fill feeder(std::string bytes, std::size_t step) {
    return [bytes = std::move(bytes), step, at = std::size_t{0}](std::string& buffer) mutable
               -> std::expected<void, std::string> {
        if (at >= bytes.size()) return std::unexpected("the stream ended");
        buffer += bytes.substr(at, step);
        at += step;
        return {};
    };
}

struct ReplyCase {
    std::string bytes;
    std::string expected;  // the reply shown, or the failure
};

class Replies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, ReadWholeAndByteByByte) {
    for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
        ReplyReader reader(feeder(GetParam().bytes, step));
        const auto got = reader.read();
        EXPECT_EQ(got ? shown(*got) : got.error(), GetParam().expected) << "step " << step;
    }
}

std::string arrays(int depth) {
    std::string out;
    for (int i = 0; i < depth; ++i) out += "*1\r\n";
    return out + ":1\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Replies,
    ::testing::Values(
        ReplyCase{"+OK\r\n", "+OK"},
        ReplyCase{"-ERR unknown command 'X'\r\n", "-ERR unknown command 'X'"},
        ReplyCase{":-9223372036854775808\r\n", ":-9223372036854775808"},
        ReplyCase{":9223372036854775807\r\n", ":9223372036854775807"},
        ReplyCase{":9223372036854775808\r\n", "the reply is not RESP: a number beyond 64 bits"},
        ReplyCase{":12a\r\n", "the reply is not RESP: a number holding 'a'"},
        ReplyCase{":\r\n", "the reply is not RESP: a number with no digits"},
        ReplyCase{"$3\r\na\r\n\r\n", "$a\r\n"},
        ReplyCase{"$0\r\n\r\n", "$"},
        ReplyCase{"$-1\r\n", "nil"},
        ReplyCase{"*-1\r\n", "nil"},
        ReplyCase{"$-2\r\n", "the reply is not RESP: a negative length"},
        ReplyCase{"$3\r\nabcXY", "the reply is not RESP: a bulk string not ended by CRLF"},
        ReplyCase{"$536870913\r\n", "the reply is not RESP: a bulk string longer than 536870912 bytes"},
        ReplyCase{"$5\r\nab", "the stream ended"},
        ReplyCase{"+OK", "the stream ended"},
        ReplyCase{"", "the stream ended"},
        ReplyCase{"*3\r\n$1\r\na\r\n:1\r\n*2\r\n+x\r\n$-1\r\n", "[$a :1 [+x nil]]"},
        ReplyCase{"*0\r\n", "[]"},
        ReplyCase{"*4611686018427387904\r\n:1\r\n",
                  "the reply is not RESP: an array of 4611686018427387904 elements, more than a reply of 536936448 "
                  "bytes holds"},
        ReplyCase{"+" + std::string(65536, 'x') + "\r\n", "+" + std::string(65536, 'x')},
        ReplyCase{"-" + std::string(65537, 'x') + "\r\n", "the reply is not RESP: a line longer than 65536 bytes"},
        ReplyCase{"+" + std::string(200000, 'x'), "the reply is not RESP: a line longer than 65536 bytes"},
        ReplyCase{arrays(128), std::string(128, '[') + ":1" + std::string(128, ']')},
        ReplyCase{arrays(129), "the reply is not RESP: arrays nested deeper than 128"},
        ReplyCase{"%1\r\n", "the reply is not RESP: an unknown type byte 0x25"},
        ReplyCase{"\xff", "the reply is not RESP: an unknown type byte 0xff"}));

TEST(Replies, FollowOneAnother) {
    ReplyReader reader(feeder("+A\r\n:2\r\n$1\r\nc\r\n", 2));
    EXPECT_EQ(shown(*reader.read()), "+A");
    EXPECT_EQ(shown(*reader.read()), ":2");
    EXPECT_EQ(shown(*reader.read()), "$c");
    EXPECT_EQ(reader.pending(), 0u);
    EXPECT_EQ(reader.read().error(), "the stream ended");
}

TEST(Replies, ALongReplyKeepsOnlyItsUnreadTail) {
    std::string bytes = "*100000\r\n";
    for (int i = 0; i < 100000; ++i) bytes += "$5\r\nvalue\r\n";
    ReplyReader reader(feeder(bytes + "+next\r\n", 4096));
    const auto got = reader.read();
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->items.size(), 100000u);
    EXPECT_EQ(got->items.back().text, "value");
    EXPECT_EQ(shown(*reader.read()), "+next");
}

// A reply read as a page (its start, then its texts) shown as `shown` shows the reply read whole:
// the cursor comes as a bulk string, whichever it was.
std::string shown_as_page(ReplyReader& reader) {
    auto start = reader.read_page_start();
    if (!start) return start.error();
    if (start->whole) return "whole " + shown(*start->whole);
    std::string out = "[$" + start->cursor + " [";
    std::size_t at = 0;
    auto read = reader.read_page_texts(
        start->count, [&](std::string_view text) { out += (at++ ? " $" : "$") + std::string(text); },
        [&](RespValue other) { out += (at++ ? " " : "") + shown(other); });
    if (!read) return read.error();
    return out + "]]";
}

// The plain reading's answer in the page's terms: a page shape is shown with a bulk cursor, any
// other reply as read whole.
std::string shown_plainly(ReplyReader& reader) {
    auto got = reader.read();
    if (!got) return got.error();
    const bool page = got->kind == RespValue::Kind::Array && got->items.size() == 2 &&
                      (got->items[0].kind == RespValue::Kind::Bulk || got->items[0].kind == RespValue::Kind::Status) &&
                      got->items[1].kind == RespValue::Kind::Array;
    if (!page) return "whole " + shown(*got);
    got->items[0].kind = RespValue::Kind::Bulk;
    return shown(*got);
}

std::string bulk(std::string_view text) { return "$" + std::to_string(text.size()) + "\r\n" + std::string(text) + "\r\n"; }

// Pages of many shapes of names (empty, holding CR LF, '$', '*' and bytes of every value, longer than
// a line may be, across every cut of the stream), and replies that are no page or hold other values
// among the names, or break off: read as pages and read whole, they give the same.
TEST(Pages, ReadAsTheyComeGiveWhatTheWholeReplyHolds) {
    std::mt19937 rng(7);
    const std::vector<std::string> pieces{"", "k", ":", "\r\n", "\r", "$", "*", "-ERR", "\xff", std::string(1, '\0'),
                                          "\xc3\xa9", std::string(70000, 'x'), "12"};
    std::vector<std::string> replies{
        "*2\r\n$1\r\n0\r\n*0\r\n", "*2\r\n+17\r\n*1\r\n$0\r\n\r\n", "-ERR no\r\n", "+OK\r\n", "*-1\r\n", "*1\r\n$1\r\n0\r\n",
        "*3\r\n$1\r\n0\r\n*0\r\n:1\r\n", "*2\r\n:0\r\n*0\r\n", "*2\r\n$1\r\n0\r\n$1\r\nx\r\n", "*2\r\n$1\r\n0\r\n*-1\r\n",
        "*2\r\n$1\r\n0\r\n*-2\r\n", "*2\r\n$1\r\n0\r\n*3\r\n$1\r\na\r\n:5\r\n-ERR x\r\n", "*2\r\n$1\r\n0\r\n*2\r\n$-1\r\n*1\r\n$1\r\nb\r\n",
        "*2\r\n$1\r\n0\r\n*2\r\n$1\r\na\r\n$-3\r\n", "*2\r\n$1\r\n0\r\n*2\r\n$1\r\na\r\n$2\r\nbcd\r\n", "*2\r\n$1\r\n0\r\n*3\r\n$1\r\na\r\n",
        "*2\r\n$1\r\n0\r\n*4611686018427387904\r\n", "*2\r\n$1\r\n0\r\n*2\r\n$1\r\na\r\n%1\r\n", "*2\r\n$1\r\n0"};
    for (int page = 0; page < 200; ++page) {
        std::string bytes = "*2\r\n" + bulk(std::to_string(rng() % 100000)) + "*";
        const std::size_t names = rng() % 40;
        bytes += std::to_string(names) + "\r\n";
        for (std::size_t i = 0; i < names; ++i) {
            std::string name;
            for (std::size_t n = rng() % 5; n > 0; --n) name += pieces[rng() % pieces.size()];
            bytes += bulk(name);
        }
        replies.push_back(bytes);
    }
    for (const std::string& reply : replies)
        for (const std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 24}) {
            // The reply followed by another, which either reading leaves unread when the reply reads.
            ReplyReader as_page(feeder(reply + "+next\r\n", step));
            ReplyReader whole(feeder(reply + "+next\r\n", step));
            const std::string expected = shown_plainly(whole);
            EXPECT_EQ(shown_as_page(as_page), expected) << reply.substr(0, 200) << " step " << step;
            if (!expected.starts_with("[") && !expected.starts_with("whole")) continue;
            auto after = as_page.read();
            EXPECT_EQ(after ? shown(*after) : after.error(), "+next") << reply.substr(0, 200);
        }
}

// A stream that ends anywhere inside a page: read as a page and read whole, the same failure (or,
// for a whole reply, the same reply).
TEST(Pages, AStreamEndingInsideAPageFailsAsTheWholeReadingDoes) {
    const std::vector<std::string> pages{"*2\r\n$2\r\n17\r\n*3\r\n$1\r\na\r\n$0\r\n\r\n+c\r\n",
                                         "*2\r\n$1\r\n0\r\n*2\r\n$3\r\nx\r\n\r\n$5\r\n\xc3\xa9" "abc\r\n"};
    for (const std::string& page : pages)
        for (std::size_t cut = 0; cut <= page.size(); ++cut)
            for (const std::size_t step : {std::size_t{1}, std::size_t{4096}}) {
                ReplyReader as_page(feeder(page.substr(0, cut), step));
                ReplyReader whole(feeder(page.substr(0, cut), step));
                EXPECT_EQ(shown_as_page(as_page), shown_plainly(whole)) << "cut " << cut << " step " << step;
            }
}

TEST(Commands, AreArraysOfBulkStrings) {
    EXPECT_EQ(encode_command({"SET", "k", ""}), "*3\r\n$3\r\nSET\r\n$1\r\nk\r\n$0\r\n\r\n");
    EXPECT_EQ(encode_command({std::string_view("a\r\nb", 4)}), "*1\r\n$4\r\na\r\nb\r\n");
}

TEST(Conversions, SayWhatTheReplyHeld) {
    RespValue array;
    array.kind = RespValue::Kind::Array;
    array.items = {RespValue::of_bulk("f"), RespValue::of_bulk("v"), RespValue::of_bulk("odd")};
    EXPECT_EQ(reply_text_pairs(array).error(), "expected pairs, the reply holds 3 texts");
    EXPECT_EQ(reply_text(array).error(), "expected a text, the reply holds an array");
    EXPECT_EQ(reply_integer(RespValue::of_bulk("1")).error(), "expected an integer, the reply holds a bulk string");
    array.items = {RespValue::of_bulk("ok"), RespValue::of_bulk("ab\xC3")};
    EXPECT_EQ(reply_texts(array).error(), "a text of the reply is not UTF-8 at byte 2");
    EXPECT_EQ(*reply_lossy_text(array.items[1]), "ab\xEF\xBF\xBD");
    EXPECT_FALSE(reply_lossy_text(array));
    RespValue error;
    error.kind = RespValue::Kind::Error;
    error.text = "WRONGTYPE x";
    array.items = {RespValue::of_bulk("ok"), error};
    ASSERT_NE(first_error(array), nullptr);
    EXPECT_EQ(first_error(array)->text, "WRONGTYPE x");
}

struct AddressCase {
    std::string url;
    std::string expected;  // "tls host port user password db", or the refusal
};

std::string shown(const RespAddress& a) {
    return std::string(a.tls ? "tls " : "tcp ") + a.shown() + " " + a.user.value_or("-") + " " +
           a.password.value_or("-") + " " + std::to_string(a.database);
}

class Addresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(Addresses, Read) {
    const auto got = read_resp_address(GetParam().url, "rediss://");
    EXPECT_EQ(got ? shown(*got) : got.error(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Addresses,
    ::testing::Values(
        AddressCase{"redis://cache.example", "tcp cache.example:6379 - - 0"},
        AddressCase{"rediss://cache.example:6380/2", "tls cache.example:6380 - - 2"},
        AddressCase{"redis://127.0.0.1/", "tcp 127.0.0.1:6379 - - 0"},
        AddressCase{"redis://:p%40ss@localhost", "tcp localhost:6379 - p@ss 0"},
        AddressCase{"redis://app:s:e@cret@127.0.0.1:7000/15", "tcp 127.0.0.1:7000 app s:e@cret 15"},
        AddressCase{"rediss://app@cache.example", "tls cache.example:6379 app - 0"},
        AddressCase{"redis://[::1]:7000", "tcp [::1]:7000 - - 0"},
        AddressCase{"redis://:pw@[::1]", "tcp [::1]:6379 - pw 0"},
        AddressCase{"rediss://:pw@cache.example", "tls cache.example:6379 - pw 0"},
        AddressCase{"redis://:pw@cache.example",
                    "a password goes to a host off this machine only over TLS: write the target with rediss://"},
        AddressCase{"redis://h:0", "not a Redis URL: redis://h:0 (the port is a number from 1 to 65535)"},
        AddressCase{"redis://h:65536", "not a Redis URL: redis://h:65536 (the port is a number from 1 to 65535)"},
        AddressCase{"redis://u:pw@h:x", "not a Redis URL: redis://u:***@h:x (the port is a number from 1 to 65535)"},
        AddressCase{"redis://h/1/2", "not a Redis URL: redis://h/1/2 (the path is the database number)"},
        AddressCase{"redis://h/-1", "not a Redis URL: redis://h/-1 (the path is the database number)"},
        AddressCase{"redis://:6379", "not a Redis URL: redis://:6379 (no host a URL can name)"},
        AddressCase{"redis://[::1", "not a Redis URL: redis://[::1 (no host a URL can name)"},
        AddressCase{"REDIS://h", "not a Redis URL: REDIS://h (the scheme is redis:// or rediss://)"}));

}  // namespace
}  // namespace tolvo::resp
