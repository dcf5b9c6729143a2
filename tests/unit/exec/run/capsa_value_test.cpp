#include <gtest/gtest.h>

#include "exec/run/capsa_value.h"
#include "support/nav_support.h"

namespace tolvo {
namespace {

TEST(CapsaValue, FirstValueForAPlainCapsaAllForAGroup) {
    navtest::LinkTreeAdapter g;
    g.add(std::nullopt, "r");
    // `1..2` yields the two Ints 1 and 2.
    Expr range{RangeExpr{Expr::literal(Value::make_int(1)), Expr::literal(Value::make_int(2)), std::nullopt}};
    Capsa plain = new_capsa(0, std::nullopt);
    Value first = eval_capsa_value(g, 0, range, nullptr, scope_of_capsa(plain));
    ASSERT_TRUE(first.is_int());
    EXPECT_EQ(first.as_int(), 1);

    Capsa group = new_capsa(0, std::nullopt);
    group.members = CapsaList(1, new_capsa(0, std::nullopt));
    Value all = eval_capsa_value(g, 0, range, nullptr, scope_of_capsa(group));
    ASSERT_TRUE(all.is_list());
    ASSERT_EQ(all.as_list().size(), 2u);
    EXPECT_EQ(all.as_list()[1].as_int(), 2);

    Expr one = Expr::literal(Value::make_int(7));
    EXPECT_EQ(eval_capsa_value(g, 0, one, nullptr, scope_of_capsa(group)).as_int(), 7);
}

}  // namespace
}  // namespace tolvo
