#include "exec/operand/collection_arith.h"

#include <gtest/gtest.h>

#include "core/value/quantity.h"
#include "exec/operand/operand.h"

namespace tolvo::collection_arith_test {
namespace {

const UnitReader kUnits = [](std::string_view t) { return normalize_unit_expr(t); };

Value nested_list(std::size_t depth) {
  Value v = Value::make_int(1);
  for (std::size_t i = 0; i < depth; ++i) v = Value::make_list(ValueList{v});
  return v;
}

TEST(CollectionArith, NestingWithinTheDepthBoundIsWalked) {
  std::expected<Value, std::string> r = eval_arith(ArithOp::Add, nested_list(kMaxOperandDepth - 1), Value::make_int(1), kUnits);
  ASSERT_TRUE(r.has_value());
  const Value* v = &*r;
  while (const ValueList* l = v->if_list()) v = &l->front();
  EXPECT_EQ(v->as_int(), 2);
}

TEST(CollectionArith, NestingPastTheDepthBoundIsRefused) {
  std::expected<Value, std::string> r = eval_arith(ArithOp::Sub, nested_list(100000), Value::make_int(1), kUnits);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "-: the values nest more than 200 levels deep");
}

TEST(CollectionArith, SidesStayInOrderAtEveryDepth) {
  const Value list = Value::make_list(ValueList{Value::make_int(10), Value::make_list(ValueList{Value::make_int(20)})});
  std::expected<Value, std::string> r = eval_arith(ArithOp::Sub, Value::make_int(1), list, kUnits);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->if_list()->at(0).as_int(), -9);
  EXPECT_EQ(r->if_list()->at(1).if_list()->at(0).as_int(), -19);
}

}  // namespace
}  // namespace tolvo::collection_arith_test
