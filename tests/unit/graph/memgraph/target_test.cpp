#include <gtest/gtest.h>

#include "graph/memgraph/bolt/client.h"
#include "graph/memgraph/target.h"

namespace tolvo::memgraph {
namespace {

struct TargetCase {
    std::string target;
    bool tls;
    std::string address;
    std::string user;
    std::string password;
    std::string database;
    std::vector<std::string> keys;
};

class Targets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(Targets, Read) {
    const auto got = read_memgraph_target(GetParam().target);
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(got->tls, GetParam().tls);
    EXPECT_EQ(got->address, GetParam().address);
    EXPECT_EQ(got->user, GetParam().user);
    EXPECT_EQ(got->password, GetParam().password);
    EXPECT_EQ(got->database, GetParam().database);
    EXPECT_EQ(got->keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Targets,
    ::testing::Values(
        TargetCase{"memgraph://db.example", false, "db.example:7687", "", "", "memgraph", {}},
        TargetCase{"memgraph://db.example:7000", false, "db.example:7000", "", "", "memgraph", {}},
        // The user information ends at the last "@", the user at the first ":".
        TargetCase{"memgraph://u:p:w@ss@127.0.0.1", false, "127.0.0.1:7687", "u", "p:w@ss", "memgraph", {}},
        TargetCase{"memgraph://h?a=1&key=name,title&db=films&key=x&db=y", false, "h:7687", "", "", "films",
                   {"name", "title"}},
        TargetCase{"memgraph://h?key=", false, "h:7687", "", "", "memgraph", {""}},
        TargetCase{"memgraph://h?key=a,,b%20c", false, "h:7687", "", "", "memgraph", {"a", "", "b%20c"}},
        // A user without a password sends no secret, so any host takes it.
        TargetCase{"memgraph://reader@db.example", false, "db.example:7687", "reader", "", "memgraph", {}},
        TargetCase{"memgraph://u:pw@localhost:7001", false, "localhost:7001", "u", "pw", "memgraph", {}},
        TargetCase{"memgraph://u:pw@[::1]:7001", false, "[::1]:7001", "u", "pw", "memgraph", {}},
        TargetCase{"memgraph+s://u:pw@db.example?db=g", true, "db.example:7687", "u", "pw", "g", {}}));

struct RefusalCase {
    std::string target;
    std::string display;
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, Display) {
    const auto got = read_memgraph_target(GetParam().target);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().display(), GetParam().display);
}

constexpr std::string_view kExpected = " (expected memgraph://[USER:PASS@]HOST[:7687][?key=PROP])";

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"memgraph://", "memgraph target: memgraph://" + std::string(kExpected)},
        RefusalCase{"memgraph://u:s3cret@?key=k", "memgraph target: memgraph://u:***@?key=***" + std::string(kExpected)},
        RefusalCase{"Memgraph://h", "memgraph target: Memgraph://h" + std::string(kExpected)},
        RefusalCase{"bolt://h", "memgraph target: bolt://h" + std::string(kExpected)},
        // A password crosses the network only inside TLS.
        RefusalCase{"memgraph://u:pw@db.example",
                    "memgraph: a login goes to a host off this machine only over TLS: write the target with "
                    "memgraph+s://"},
        RefusalCase{"memgraph://u:pw@10.0.0.1:7687",
                    "memgraph: a login goes to a host off this machine only over TLS: write the target with "
                    "memgraph+s://"}));

struct AddressCase {
    std::string address;
    bool read;
};

class Addresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(Addresses, Read) {
    bolt::BoltConfig config;
    config.address = GetParam().address;
    const auto got = bolt::BoltClient::make(config);
    EXPECT_EQ(got.has_value(), GetParam().read);
    if (!got) {
        EXPECT_EQ(got.error().text,
                  "the address " + GetParam().address + " is not HOST:PORT with a port from 1 to 65535");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Addresses,
                         ::testing::Values(AddressCase{"h:7687", true}, AddressCase{"h:65535", true},
                                           AddressCase{"[::1]:7687", true}, AddressCase{"[::1]", true},
                                           AddressCase{"h", false}, AddressCase{"h:", false},
                                           AddressCase{"h:0", false}, AddressCase{"h:65536", false},
                                           AddressCase{"h:+80", false}, AddressCase{":7687", false},
                                           AddressCase{"::1:7687", false}, AddressCase{"[::1]7687", false},
                                           AddressCase{"[]:7687", false}));

}  // namespace
}  // namespace tolvo::memgraph
