#include <gtest/gtest.h>

#include <cstdlib>

#include "graph/neo4j/adapter.h"
#include "graph/neo4j/target.h"

namespace tolvo::neo4j {
namespace {

struct TargetCase {
    std::string target;
    std::string endpoint;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::vector<std::string> keys;
};

class Neo4jTargets : public ::testing::TestWithParam<TargetCase> {
protected:
    void SetUp() override { ::unsetenv("TOLVO_NEO4J_PASS"); }
};

TEST_P(Neo4jTargets, Read) {
    const auto got = read_neo4j_target(GetParam().target);
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(got->endpoint(), GetParam().endpoint);
    EXPECT_EQ(got->user, GetParam().user);
    EXPECT_EQ(got->password, GetParam().password);
    EXPECT_EQ(got->keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Neo4jTargets,
    ::testing::Values(
        TargetCase{"neo4j://db.example", "http://db.example:7474/db/neo4j/tx/commit", {}, {}, {}},
        TargetCase{"neo4j+s://db.example", "https://db.example:7473/db/neo4j/tx/commit", {}, {}, {}},
        TargetCase{"neo4j://h/", "http://h:7474/db/neo4j/tx/commit", {}, {}, {}},
        TargetCase{"neo4j://h:+80/movies", "http://h:80/db/movies/tx/commit", {}, {}, {}},
        TargetCase{"neo4j://h?a=1&key=name,title&key=x", "http://h:7474/db/neo4j/tx/commit", {}, {}, {"name", "title"}},
        TargetCase{"neo4j://h?key=", "http://h:7474/db/neo4j/tx/commit", {}, {}, {""}},
        // A login is taken on loopback; the user information ends at the last "@".
        TargetCase{"neo4j://u:p@ss@127.0.0.1:7000", "http://127.0.0.1:7000/db/neo4j/tx/commit", "u", "p@ss", {}},
        TargetCase{"neo4j://@localhost", "http://localhost:7474/db/neo4j/tx/commit", "", {}, {}},
        TargetCase{"neo4j+s://u:pw@db.example/g", "https://db.example:7473/db/g/tx/commit", "u", "pw", {}},
        // A bracketed IPv6 address keeps its colons; only one after the bracket starts a port.
        TargetCase{"neo4j://[::1]", "http://[::1]:7474/db/neo4j/tx/commit", {}, {}, {}},
        TargetCase{"neo4j://u:pw@[::1]:7001", "http://[::1]:7001/db/neo4j/tx/commit", "u", "pw", {}},
        // The database is one path segment of the endpoint.
        TargetCase{"neo4j://h/a/b c?key=k", "http://h:7474/db/a%2Fb%20c/tx/commit", {}, {}, {"k"}}));

struct RefusalCase {
    std::string target;
    std::string display;
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, MaskThePassword) {
    const auto got = read_neo4j_target(GetParam().target);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().display(), GetParam().display);
}

constexpr std::string_view kGrammar = " (expected neo4j://[USER:PASS@]HOST[:7474][/DBNAME][?key=PROP])";

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"bolt://h", "neo4j target: bolt://h" + std::string(kGrammar)},
        RefusalCase{"neo4j://u:s/e#c@h:", "neo4j target: neo4j://u:***@h:" + std::string(kGrammar)},
        RefusalCase{"neo4j://h:65536", "neo4j target: neo4j://h:65536" + std::string(kGrammar)},
        RefusalCase{"neo4j://h:8o", "neo4j target: neo4j://h:8o" + std::string(kGrammar)},
        RefusalCase{"neo4j://u:pw@/db", "neo4j target: neo4j://u:***@/db" + std::string(kGrammar)},
        RefusalCase{"neo4j://[::1", "neo4j target: neo4j://[::1" + std::string(kGrammar)},
        RefusalCase{"neo4j://h#x/db", "neo4j target: neo4j://h#x/db" + std::string(kGrammar)},
        RefusalCase{"neo4j://h/..", "neo4j target: neo4j://h/.." + std::string(kGrammar)},
        // A login in clear text to another machine is refused before anything is sent.
        RefusalCase{"neo4j://u:pw@db.example",
                    "neo4j: a login goes to a host off this machine only over TLS: write the target with neo4j+s://"},
        RefusalCase{"neo4j://u@db.example:7474",
                    "neo4j: a login goes to a host off this machine only over TLS: write the target with neo4j+s://"}));

TEST(Neo4jTarget, PasswordFromTheEnvironmentOnlyWithoutOne) {
    ::setenv("TOLVO_NEO4J_PASS", "envpw", 1);
    EXPECT_EQ(read_neo4j_target("neo4j://u@localhost")->password, "envpw");
    EXPECT_EQ(read_neo4j_target("neo4j://u:own@localhost")->password, "own");
    ::unsetenv("TOLVO_NEO4J_PASS");
}

TEST(ElementIdName, LastPiece) {
    EXPECT_EQ(element_id_name("4:abc:12"), "12");
    EXPECT_EQ(element_id_name("plain"), "plain");
    EXPECT_EQ(element_id_name("4:abc:"), "");
}

}  // namespace
}  // namespace tolvo::neo4j
