#include <gtest/gtest.h>

#include "open/serve/frames.h"
#include "open/serve/values.h"

namespace tolvo {
namespace {

ServeReply reply(std::string_view text) { return *parse_reply_text(text); }

TEST(ServeFrames, RequestsEncodeAsPoints) {
    ServeRequest request = ServeRequest::object();
    request["op"] = "children";
    request["node"] = 7;
    EXPECT_EQ(request_frame(request), ".!lusp\n!str'/@serve::op=children\n!int'/@serve::node=7\n");

    ServeRequest odd = ServeRequest::object();
    odd["op"] = "name";
    odd["name"] = "a\nb";
    odd["cost"] = "$5";
    odd["list"] = ServeRequest::array({1, ServeRequest::object({{"t", "float"}, {"v", 2.5}})});
    odd["none"] = nullptr;
    EXPECT_EQ(request_frame(odd),
              ".!lusp\n!str'/@serve::op=name\n!str-json'/@serve::name=\"a\\nb\"\n!str-json'/@serve::cost=\"$5\"\n"
              "!int'/@serve/list::0=1\n!float'/@serve/list::1=2.5\n!str'/@serve/list::kind=list\n"
              "!null'/@serve::none=\n");
}

struct FrameCase {
    const char* frame;
    const char* json;  // the reply, or the failure message
};

class DecodeFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DecodeFrame, Reads) {
    std::expected<ServeReply, ServeError> decoded = decode_frame(GetParam().frame);
    const std::string got = decoded ? compact_json(*decoded) : decoded.error().message;
    EXPECT_EQ(got, GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeFrame,
    ::testing::Values(
        FrameCase{".!lusp\n!int'/@serve/nodes::0=3\n!int'/@serve/nodes::1=4\n!str'/@serve/nodes::kind=list\n",
                  R"({"nodes":[3,4]})"},
        FrameCase{".!lusp\n!int'/@serve/nodes::10=10\n!int'/@serve/nodes::2=2\n!str'/@serve/nodes::kind=list\n",
                  R"({"nodes":[2,10]})"},
        FrameCase{".!lusp\n!str'/@serve/e::kind=list\n", R"({"e":[]})"},
        FrameCase{".!lusp\n!str'/@serve/o::kind=list\n!int'/@serve/o::x=1\n", R"({"o":{"kind":"list","x":1}})"},
        FrameCase{".!lusp\n!int'/@serve::node=abc\n", R"({"node":null})"},
        FrameCase{".!lusp\n!bool'/@serve::ok=yes\n", R"({"ok":false})"},
        FrameCase{".!lusp\n!float'/@serve::x=inf\n", R"({"x":null})"},
        FrameCase{".!lusp\n!int'/@serve::n= +12 \n!int'/@serve::m=-3\n!int'/@serve::k=+\n",
                  R"({"k":null,"m":-3,"n":12})"},
        // Node ids of 2^63 and up are unsigned, not lost.
        FrameCase{".!lusp\n!int'/@serve::node=18446744073709551615\n", R"({"node":18446744073709551615})"},
        FrameCase{".!lusp\n!int'/@serve::node=18446744073709551616\n", R"({"node":null})"},
        FrameCase{".!lusp\n!str-json'/@serve::name=\"a\\nb\"\n!str-json'/@serve::raw=not json\n",
                  R"({"name":"a\nb","raw":"not json"})"},
        FrameCase{".!lusp\n!str?src'/@serve::a= x \n!float:m'/@serve::b=1.5\n", R"({"a":" x ","b":"1.5"})"},
        FrameCase{".!lusp\n!str'/other::a=1\n# note\n.!types std/time\n", R"({})"},
        FrameCase{".!lusp\n!str'/@serve::a=1\n!str'/@serve/a::b=2\n", "musp frame: path collision"},
        FrameCase{".!lusp\n!str'/@serve/a::b=2\n!str'/@serve::a=1\n", R"({"a":"1"})"},
        FrameCase{".!lusp\n!str'/@serve/value::t=instant\n!int'/@serve/value/v::secs=5\n",
                  R"({"value":{"t":"instant","v":{"secs":5}}})"},
        FrameCase{".!lusp 2\n", "musp frame: LexErrorAt { error: UnsupportedVersion, line: 1 }"},
        FrameCase{".!lusp x\n", "musp frame: LexErrorAt { error: InvalidVersion, line: 1 }"},
        FrameCase{"{}\n", "musp frame: LexErrorAt { error: FormatKind, line: 1 }"},
        FrameCase{".!lusp\n!str'/@serve::a=1", "musp frame: LexErrorAt { error: MissingFinalEol, line: 2 }"},
        FrameCase{".!lusp\n!str'/@serve::a\n", "musp frame: LexErrorAt { error: MissingOperator, line: 2 }"}));

TEST(ServeFrames, DeepPathsAreRefused) {
    std::string path;
    for (int i = 0; i < 300; ++i) path += "/a";
    std::expected<ServeReply, ServeError> decoded = decode_frame(".!lusp\n!str'/@serve" + path + "::x=1\n");
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message, "musp frame: path deeper than 256 levels");
}

TEST(ServeFrames, AReplyFrameRoundTrips) {
    ServeRequest typed = ServeRequest::object({{"t", "instant"}, {"v", {{"secs", 5}}}});
    ServeRequest request = ServeRequest::object({{"value", typed}, {"nodes", {3, 4}}});
    std::expected<ServeReply, ServeError> decoded = decode_frame(request_frame(request));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(compact_json(*decoded), R"({"nodes":[3,4],"value":{"t":"instant","v":{"secs":5}}})");
}

struct ValueCase {
    const char* json;
    const char* text;  // the decoded value's display
};

std::string shown(const Value& value) {
    switch (value.kind()) {
        case ValueKind::Null: return "null";
        case ValueKind::Bool: return value.as_bool() ? "true" : "false";
        case ValueKind::Int: return "int " + std::to_string(value.as_int());
        case ValueKind::Float: return "float " + std::to_string(value.as_float());
        case ValueKind::Text: return "text '" + std::string(value.as_text()) + "'";
        case ValueKind::Instant: {
            const Instant& i = value.as_instant();
            return "instant " + std::to_string(i.secs) + "." + std::to_string(i.nanos) +
                   (i.offset ? " +" + std::to_string(*i.offset) : std::string(" none"));
        }
        case ValueKind::Duration:
            return "duration " + std::to_string(value.as_duration().secs) + "." +
                   std::to_string(value.as_duration().nanos);
        case ValueKind::Quantity: {
            const Quantity& q = value.as_quantity();
            return "quantity " + std::to_string(q.magnitude) + " " + q.unit +
                   (q.written ? " (" + std::to_string(q.written->number) + " " + q.written->unit + ")" : "");
        }
        case ValueKind::List: {
            std::string out = "[";
            for (const Value& item : value.as_list()) out += (out.size() > 1 ? ", " : "") + shown(item);
            return out + "]";
        }
        default: return "other";
    }
}

class DecodeValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(DecodeValue, Reads) { EXPECT_EQ(shown(decode_served_value(reply(GetParam().json))), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeValue,
    ::testing::Values(
        ValueCase{"null", "null"}, ValueCase{"5", "int 5"}, ValueCase{"-5", "int -5"},
        ValueCase{"18446744073709551615", "float 18446744073709551616.000000"}, ValueCase{"2.0", "float 2.000000"},
        ValueCase{R"({"t": "int", "v": "5"})", "int 0"}, ValueCase{R"({"t": "int"})", "null"},
        ValueCase{R"({"t": "str", "v": 5})", "text ''"}, ValueCase{R"({"t": "nope", "v": 5})", "null"},
        ValueCase{R"({"v": 5})", "null"}, ValueCase{R"({"t": "float", "v": 3})", "float 3.000000"},
        ValueCase{R"({"t": "instant", "v": {"secs": 0}})", "instant 0.0 none"},
        ValueCase{R"({"t": "instant", "v": {"secs": 1, "nanos": 7, "offset_min": 60}})", "instant 1.7 +60"},
        ValueCase{R"({"t": "instant", "v": {"secs": 1, "offset_min": 1.5}})", "instant 1.0 none"},
        ValueCase{R"({"t": "instant", "v": {"secs": 1, "nanos": 2000000000, "offset_min": 65596}})",
                  "instant 1.0 none"},
        ValueCase{R"({"t": "instant", "v": {"offset_min": -1439}})", "instant 0.0 +-1439"},
        ValueCase{R"({"t": "duration", "v": {"secs": -3, "nanos": 5}})", "duration -3.5"},
        ValueCase{R"({"t": "quantity", "v": {"value": 1500, "base": "m", "written": {"value": 1.5, "unit": "km"}}})",
                  "quantity 1500.000000 m (1.500000 km)"},
        ValueCase{R"({"t": "quantity", "v": {"written": {"value": "1", "unit": "km"}}})", "quantity 0.000000 "},
        ValueCase{R"([1, {"t": "str", "v": "a"}, [true]])", "[int 1, text 'a', [true]]"},
        ValueCase{R"({"t": "list", "v": 3})", "[]"}));

TEST(ServeReplies, DeepRepliesAreBadMessages) {
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    std::expected<ServeReply, std::string> parsed = parse_reply_text(deep);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), "nesting deeper than 256 levels");
    EXPECT_FALSE(parse_reply_text("{} {}"));
    EXPECT_TRUE(parse_reply_text("  {}  \n"));
}

}  // namespace
}  // namespace tolvo
