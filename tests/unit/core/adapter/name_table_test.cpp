#include <stdexcept>

#include <gtest/gtest.h>

#include "core/adapter/name_table.h"

namespace tolvo {
namespace {

TEST(NameTable, InternsInOrderOfFirstAppearance) {
    NameTable t;
    EXPECT_EQ(t.intern("a"), 0u);
    EXPECT_EQ(t.intern("b"), 1u);
    EXPECT_EQ(t.intern("a"), 0u);
    EXPECT_EQ(t.names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(t.text(1), "b");
}

TEST(NameTable, LookupIsExactAndCaseSensitive) {
    NameTable t;
    EXPECT_FALSE(t.get(""));
    EXPECT_FALSE(t.get("a"));
    t.intern("Table");
    EXPECT_EQ(t.get("Table"), 0u);
    EXPECT_FALSE(t.get("table"));
    EXPECT_EQ(t.intern("TABLE"), 1u);
    EXPECT_EQ(t.intern(""), 2u);  // the empty text is a name like any other
    EXPECT_EQ(t.get(""), 2u);
}

TEST(NameTable, AnIdItNeverIssuedIsAnInternalFailure) {
    NameTable t;
    t.intern("x");
    EXPECT_THROW(t.text(1), std::out_of_range);
    EXPECT_THROW(t.text(0xFFFFFFFFu), std::out_of_range);
}

}  // namespace
}  // namespace tolvo
