// `@| ungroup` on hand-made group capsae: members come back in their order with the group's
// registers after their own, the group itself is dropped, and one call opens one level.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "exec/operand/registers.h"
#include "exec/stages/ungroup.h"

namespace tolvo {
namespace {

RegisterEntry reg(const char* name, std::int64_t value) {
    return RegisterEntry{provenance_of_node(90, 1), std::string(name), Value::make_int(value), 90, 1};
}

Capsa plain(NodeId node, std::int64_t topic, std::vector<RegisterEntry> registers = {}) {
    Capsa capsa = new_capsa(node, Value::make_int(topic));
    capsa.registers = std::move(registers);
    capsa.provenance = provenance_of_node(node, 2);
    return capsa;
}

// Each capsa as "node:topic[register names]".
std::vector<std::string> shown(const CapsaList& capsae) {
    std::vector<std::string> out;
    for (const Capsa& capsa : capsae) {
        std::string text = std::to_string(capsa.node) + ":" + (capsa.topic ? std::to_string(capsa.topic->as_int()) : "-");
        text += "[";
        for (const RegisterEntry& r : capsa.registers) text += r.name.value_or(".") + "=" + std::to_string(r.value.as_int()) + " ";
        text += "]";
        if (!capsa.members.empty()) text += "+" + std::to_string(capsa.members.size());
        out.push_back(text);
    }
    return out;
}

TEST(Ungroup, ContextsWithoutGroupsComeOutUnchanged) {
    CapsaList in;
    in.push_back(plain(1, 10, {reg("a", 1)}));
    in.push_back(plain(2, 20));
    EXPECT_EQ(shown(ungroup_expand(std::move(in))), (std::vector<std::string>{"1:10[a=1 ]", "2:20[]"}));
    EXPECT_TRUE(ungroup_expand({}).empty());
}

TEST(Ungroup, MembersTakeTheGroupsPlaceWithItsRegistersAfterTheirOwn) {
    Capsa group = plain(5, 99, {reg("k", 7), reg("x", 8)});
    CapsaList members;
    members.push_back(plain(11, 1, {reg("x", 1)}));
    members.push_back(plain(12, 2));
    members.push_back(plain(13, 3));
    group.members = std::move(members);
    CapsaList in;
    in.push_back(plain(1, 0));
    in.push_back(std::move(group));
    in.push_back(plain(2, 0));
    CapsaList out = ungroup_expand(std::move(in));
    EXPECT_EQ(shown(out), (std::vector<std::string>{"1:0[]", "11:1[x=1 k=7 x=8 ]", "12:2[k=7 x=8 ]",
                                                    "13:3[k=7 x=8 ]", "2:0[]"}));
    // The member keeps its own provenance; the group's newer x is the one a recall reads.
    EXPECT_EQ(out[1].provenance.entries, (std::vector<ProvenanceEntry>{{11, 2}}));
    EXPECT_EQ(read_register(out[1].registers, RegisterRef::named("x")).as_int(), 8);
}

TEST(Ungroup, OneCallOpensOneLevel) {
    Capsa inner = plain(6, 0, {reg("i", 1)});
    inner.members = CapsaList(1, plain(21, 4));
    Capsa outer = plain(5, 0, {reg("o", 2)});
    outer.members = CapsaList(1, std::move(inner));
    CapsaList in;
    in.push_back(std::move(outer));
    CapsaList once = ungroup_expand(std::move(in));
    EXPECT_EQ(shown(once), (std::vector<std::string>{"6:0[i=1 o=2 ]+1"}));
    EXPECT_EQ(shown(ungroup_expand(std::move(once))), (std::vector<std::string>{"21:4[i=1 o=2 ]"}));
}

}  // namespace
}  // namespace tolvo
