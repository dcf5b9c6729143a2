#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/value/text.h"
#include "graph/memgraph/adapter.h"
#include "graph/memgraph/bolt/chunks.h"
#include "graph/memgraph/bolt/packstream.h"

namespace tolvo::bolt {
namespace {

std::string bytes_of(std::string_view hex) {
    std::string out;
    int high = -1;
    for (const char c : hex) {
        if (c == ' ') continue;
        const int digit = c <= '9' ? c - '0' : c - 'A' + 10;
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<char>(high << 4 | digit));
            high = -1;
        }
    }
    return out;
}

std::string hex_of(std::string_view bytes) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        if (!out.empty()) out += ' ';
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0x0F];
    }
    return out;
}

struct DecodeCase {
    std::string hex;
    std::string expected;  // the debug text, or the failure
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, Bytes) {
    const auto got = unpack(bytes_of(GetParam().hex));
    EXPECT_EQ(got ? debug_text(*got) : got.error(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Decode,
    ::testing::Values(
        DecodeCase{"C0", "null"}, DecodeCase{"C2", "false"}, DecodeCase{"C3", "true"},
        DecodeCase{"7F", "127"}, DecodeCase{"F0", "-16"}, DecodeCase{"C8 80", "-128"},
        DecodeCase{"C9 80 00", "-32768"}, DecodeCase{"CA 80 00 00 00", "-2147483648"},
        DecodeCase{"CB 80 00 00 00 00 00 00 00", "-9223372036854775808"},
        DecodeCase{"C9 00 80", "128"},  // a wide form of a small number still reads
        DecodeCase{"C1 3F F8 00 00 00 00 00 00", "1.5"},
        DecodeCase{"85 68 C3 A9 6C 6C", "\"h\u00e9ll\""},
        DecodeCase{"D0 03 61 22 0A", "\"a\\\"\\u000a\""},
        DecodeCase{"CC 02 00 FF", "bytes(2)"},
        DecodeCase{"93 01 90 A0", "[1, [], {}]"},
        DecodeCase{"D4 02 C0 C3", "[null, true]"},
        DecodeCase{"A2 81 62 01 81 61 02", "{\"b\": 1, \"a\": 2}"},
        DecodeCase{"B3 4E 07 91 81 4C A1 81 6B 01", "Struct(0x4e) [7, [\"L\"], {\"k\": 1}]"},
        // Truncations, stray bytes and unknown markers are refused with the byte they stand at.
        DecodeCase{"", "the value ends early at byte 0"},
        DecodeCase{"D0 05 61", "the value ends early at byte 3"},
        DecodeCase{"C1 3F F8", "the value ends early at byte 3"},
        DecodeCase{"92 01", "the value ends early at byte 2"},
        DecodeCase{"A1 01 01", "a map key that is no text at byte 1"},
        DecodeCase{"C4", "an unknown marker 0xC4 at byte 0"},
        DecodeCase{"91 DF", "an unknown marker 0xDF at byte 1"},
        DecodeCase{"C0 C0", "bytes after the value at byte 1"},
        // A size far beyond the bytes is refused without reserving room for it.
        DecodeCase{"D6 FF FF FF FF 01", "the value ends early at byte 6"},
        DecodeCase{"DA FF FF FF FF", "the value ends early at byte 5"}));

TEST(Decode, NestingIsBounded) {
    const std::string deep_ok = std::string(kPackNesting, '\x91') + '\x01';
    EXPECT_TRUE(unpack(deep_ok));
    const std::string too_deep = std::string(kPackNesting + 1, '\x91') + '\x01';
    const auto got = unpack(too_deep);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "values nest too deep at byte 128");
}

struct EncodeCase {
    PackValue value;
    std::string hex;
};

class Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, ShortestFormAndBack) {
    std::string packed;
    pack(GetParam().value, packed);
    EXPECT_EQ(hex_of(packed), GetParam().hex);
    const auto back = unpack(packed);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(debug_text(*back), debug_text(GetParam().value));
}

PackValue map_of(std::string key, PackValue value) {
    PackValue map = PackValue::map();
    map.entries.emplace_back(std::move(key), std::move(value));
    return map;
}

PackValue run_message() {
    PackValue run = PackValue::structure(0x10);
    run.items.push_back(PackValue::of_text("RETURN 1"));
    run.items.push_back(PackValue::map());
    run.items.push_back(map_of("db", PackValue::of_text("memgraph")));
    return run;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Encode,
    ::testing::Values(
        EncodeCase{PackValue(), "C0"}, EncodeCase{PackValue::of_bool(true), "C3"},
        EncodeCase{PackValue::of_int(-16), "F0"}, EncodeCase{PackValue::of_int(127), "7F"},
        EncodeCase{PackValue::of_int(-17), "C8 EF"}, EncodeCase{PackValue::of_int(128), "C9 00 80"},
        EncodeCase{PackValue::of_int(-129), "C9 FF 7F"}, EncodeCase{PackValue::of_int(32768), "CA 00 00 80 00"},
        EncodeCase{PackValue::of_int(2147483648LL), "CB 00 00 00 00 80 00 00 00"},
        EncodeCase{PackValue::of_int(std::numeric_limits<std::int64_t>::min()), "CB 80 00 00 00 00 00 00 00"},
        EncodeCase{PackValue::of_float(-0.0), "C1 80 00 00 00 00 00 00 00"},
        EncodeCase{PackValue::of_text("abcdefghijklmno"), "8F 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F"},
        EncodeCase{PackValue::of_text("abcdefghijklmnop"), "D0 10 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70"},
        EncodeCase{map_of("n", PackValue::of_int(200)), "A1 81 6E C9 00 C8"},
        EncodeCase{run_message(), "B3 10 88 52 45 54 55 52 4E 20 31 A0 A1 82 64 62 88 6D 65 6D 67 72 61 70 68"}));

TEST(Encode, LongTextsAndListsTakeWideSizes) {
    PackValue list = PackValue::list();
    list.items.assign(300, PackValue::of_int(1));
    std::string packed;
    pack(list, packed);
    EXPECT_EQ(hex_of(packed.substr(0, 3)), "D5 01 2C");
    packed.clear();
    pack(PackValue::of_text(std::string(70000, 'x')), packed);
    EXPECT_EQ(hex_of(packed.substr(0, 5)), "D2 00 01 11 70");
    const auto back = unpack(packed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text.size(), 70000u);
}

TEST(Chunks, LongMessagesSplitAtTheChunkLimit) {
    std::string framed;
    append_chunked(std::string(70000, 'x'), framed);
    ASSERT_EQ(framed.size(), 2 + 65535 + 2 + 4465 + 2);
    EXPECT_EQ(hex_of(framed.substr(0, 2)), "FF FF");
    EXPECT_EQ(hex_of(framed.substr(65537, 2)), "11 71");
    EXPECT_EQ(hex_of(framed.substr(framed.size() - 2)), "00 00");
}

TEST(Chunks, MessagesArriveWholeWhateverTheCuts) {
    // Two messages, the first in two chunks, with keep-alives before and between them.
    const std::string stream = bytes_of("00 00 00 02 B1 70 00 01 A0 00 00 00 00 00 01 C0 00 00");
    for (std::size_t step = 1; step <= stream.size(); ++step) {
        ChunkReader reader;
        std::vector<std::string> got;
        for (std::size_t at = 0; at < stream.size(); at += step) {
            reader.feed(std::string_view(stream).substr(at, step));
            while (std::optional<std::string> message = reader.next()) got.push_back(hex_of(*message));
        }
        EXPECT_EQ(got, (std::vector<std::string>{"B1 70 A0", "C0"})) << "fed " << step << " bytes at a time";
    }
}

TEST(Chunks, AMessageWaitsForItsEndMarker) {
    ChunkReader reader;
    reader.feed(bytes_of("00 03 B0 7E"));
    EXPECT_FALSE(reader.next());
    reader.feed(bytes_of("00"));  // the chunk is whole, the message is not
    EXPECT_FALSE(reader.next());
    reader.feed(bytes_of("00"));
    EXPECT_FALSE(reader.next());
    reader.feed(bytes_of("00"));
    const std::optional<std::string> message = reader.next();
    ASSERT_TRUE(message);
    EXPECT_EQ(hex_of(*message), "B0 7E 00");
}

std::string packed(const Value& value) {
    std::string out;
    pack(memgraph::memgraph_parameter(value), out);
    return hex_of(out);
}

struct ParameterCase {
    Value value;
    std::string hex;  // the parameter as sent
};

class Parameter : public ::testing::TestWithParam<ParameterCase> {};

// Each value travels in the Bolt type of its kind, bit for bit: a float is
// never rounded through text, an integer never becomes a float.
TEST_P(Parameter, KeepsItsType) { EXPECT_EQ(packed(GetParam().value), GetParam().hex); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Parameter,
    ::testing::Values(
        ParameterCase{Value::null(), "C0"}, ParameterCase{Value::make_bool(true), "C3"},
        ParameterCase{Value::make_int(0), "00"}, ParameterCase{Value::make_int(-17), "C8 EF"},
        ParameterCase{Value::make_int(std::numeric_limits<std::int64_t>::min()), "CB 80 00 00 00 00 00 00 00"},
        ParameterCase{Value::make_float(-0.0), "C1 80 00 00 00 00 00 00 00"},
        ParameterCase{Value::make_float(1e23), "C1 44 B5 2D 02 C7 E1 4A F6"},
        ParameterCase{Value::make_float(std::numeric_limits<double>::max()), "C1 7F EF FF FF FF FF FF FF"},
        ParameterCase{Value::make_float(-std::numeric_limits<double>::infinity()), "C1 FF F0 00 00 00 00 00 00"},
        // Quote, backslash, newline and dollar are plain bytes of the text.
        ParameterCase{Value::make_text("a'\\\n$"), "85 61 27 5C 0A 24"},
        ParameterCase{make_list_value({Value::make_int(1), make_list_value({Value::make_text("x")})}),
                      "92 01 91 81 78"}));

TEST(Parameters, NotANumberStaysAFloat) {
    const PackValue nan = memgraph::memgraph_parameter(Value::make_float(std::nan("")));
    EXPECT_EQ(nan.kind, PackValue::Kind::Float);
    EXPECT_TRUE(std::isnan(nan.number));
}

TEST(Parameters, OtherKindsTravelAsTheirDisplayText) {
    const Value record = Value::make_record({RecordEntry{"a", Value::make_int(1)}});
    const PackValue sent = memgraph::memgraph_parameter(record);
    EXPECT_EQ(sent.kind, PackValue::Kind::String);
    EXPECT_EQ(sent.text, value_display(record));
    EXPECT_FALSE(sent.text.empty());
}

}  // namespace
}  // namespace tolvo::bolt
