#include "exec/run/capsa.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

TEST(CapsaTopicAndOrigin, TopicOrNullWithTheProvenance) {
    Capsa with_topic = new_capsa(4, Value::make_text("v"));
    with_topic.provenance = provenance_of_node(4, 2);
    with_topic.members = CapsaList(1, new_capsa(5, Value::make_int(1)));
    auto [value, origin] = capsa_topic_and_origin(std::move(with_topic));
    ASSERT_TRUE(value.is_text());
    EXPECT_EQ(value.as_text(), "v");
    EXPECT_EQ(origin.entries, (std::vector<ProvenanceEntry>{{4, 2}}));

    // No topic gives the null value, not an absent one.
    Capsa bare = new_capsa(6, std::nullopt);
    bare.provenance = provenance_of_node(6, 1);
    auto [null_value, bare_origin] = capsa_topic_and_origin(std::move(bare));
    EXPECT_TRUE(null_value.is_null());
    EXPECT_EQ(bare_origin.entries, (std::vector<ProvenanceEntry>{{6, 1}}));
}

TEST(DeriveCapsa, RegistersAreTheChildsOwn) {
    Capsa parent = new_capsa(3, Value::make_int(1));
    parent.registers.push_back({provenance_of_node(3, 1), std::string("a"), Value::make_text("x"), 3, 1});
    Capsa child = derive_capsa(inherited_state(parent), parent.node, Value::make_int(2), provenance_of_node(3, 1));
    ASSERT_TRUE(child.topic);
    EXPECT_EQ(child.topic->as_int(), 2);
    child.registers[0].value = Value::make_text("changed");
    EXPECT_EQ(parent.registers[0].value.as_text(), "x");
}

}  // namespace
}  // namespace tolvo
