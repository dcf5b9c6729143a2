// The readers' tree as a value: big unsigned integers, document order, TOML dates.
#include "core/codec/document_value.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/value/text.h"
#include "formats/json/value_tree.h"

namespace tolvo {
namespace {

using json::JsonValue;

JsonValue uint_tree(std::uint64_t n) {
  JsonValue v;
  v.kind = JsonValue::Kind::UInt;
  v.uint = n;
  return v;
}

std::string literal(const JsonValue& tree, bool toml = false) { return value_literal(document_to_value(tree, toml)); }

TEST(DocumentToValue, Scalars) {
  EXPECT_EQ(literal(uint_tree(9223372036854775807ull)), "9223372036854775807");
  const Value big = document_to_value(uint_tree(18446744073709551615ull), false);
  ASSERT_EQ(big.kind(), ValueKind::Float);
  EXPECT_EQ(big.as_float(), 18446744073709551615.0);
  EXPECT_EQ(literal(JsonValue::of_int(-3)), "-3");
  EXPECT_EQ(literal(JsonValue::of_bool(true)), "true");
  EXPECT_EQ(literal(JsonValue::null()), "null");
}

TEST(DocumentToValue, TomlDatesBecomeInstants) {
  const JsonValue date = JsonValue::of_text("1979-05-27T07:32:00Z");
  EXPECT_EQ(document_to_value(date, false).kind(), ValueKind::Text);
  EXPECT_EQ(document_to_value(date, true).kind(), ValueKind::Instant);
  // a local time of day reads as no instant and keeps its written form
  EXPECT_EQ(literal(JsonValue::of_text("07:32:00"), true), "\"07:32:00\"");
}

TEST(DocumentToValue, ContainersKeepDocumentOrder) {
  JsonValue object = JsonValue::object();
  object.members.emplace_back("z", JsonValue::of_int(1));
  JsonValue list = JsonValue::array();
  list.items = {JsonValue::of_text("x"), JsonValue::null()};
  object.members.emplace_back("a", list);
  EXPECT_EQ(value_literal(document_to_value(object, false)), "%(z = 1; a = @(\"x\"; null))");
}

}  // namespace
}  // namespace tolvo
