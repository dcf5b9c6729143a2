#include "exec/run/capsa.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

TEST(Capsa, InsertValueTextsSkipsNullAndMergesEqualTexts) {
    std::set<std::string, std::less<>> texts;
    const std::vector<Value> values{Value::null(), Value::make_int(1), Value::make_text("1")};
    insert_value_texts(values, texts);
    EXPECT_EQ(texts, (std::set<std::string, std::less<>>{"1"}));
}

TEST(Capsa, IdentityIsNodeAndRegisterKeys) {
    Capsa a = new_capsa(1, std::nullopt);
    a.registers.push_back({provenance_of_node(1, 0), std::string("n"), Value::make_int(1), 1, 0});
    Capsa b = a;
    b.registers[0].value = Value::make_text("1");  // the same display text
    b.registers[0].provenance = provenance_of_node(9, 9);
    b.topic = Value::make_int(5);
    EXPECT_EQ(capsa_identity(a), capsa_identity(b));
    Capsa renamed = a;
    renamed.registers[0].name = "m";
    EXPECT_NE(capsa_identity(a), capsa_identity(renamed));
    Capsa other_node = a;
    other_node.node = 2;
    EXPECT_NE(capsa_identity(a), capsa_identity(other_node));
}

}  // namespace
}  // namespace tolvo
