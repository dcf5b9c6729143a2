#include <gtest/gtest.h>

#include <cstdlib>

#include "formats/json/reply.h"
#include "graph/age/agtype.h"
#include "graph/age/sql_text.h"
#include "graph/age/target.h"
#include "net/postgres/connection.h"

namespace tolvo::age {
namespace {

void clear_passwords() {
    ::unsetenv("TOLVO_AGE_PASS");
    ::unsetenv("PGPASSWORD");
}

struct TargetCase {
    std::string target;
    std::string host;
    std::uint16_t port;
    std::string database;
    std::string graph;
    std::string user;
    std::optional<std::string> password;
    std::vector<std::string> keys;
};

class AgeTargets : public ::testing::TestWithParam<TargetCase> {
protected:
    void SetUp() override { clear_passwords(); }
};

TEST_P(AgeTargets, Read) {
    const TargetCase& c = GetParam();
    const auto got = read_age_target(c.target);
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(got->host, c.host);
    EXPECT_EQ(got->port, c.port);
    EXPECT_EQ(got->database, c.database);
    EXPECT_EQ(got->graph, c.graph);
    EXPECT_EQ(got->user, c.user);
    EXPECT_EQ(got->password, c.password);
    EXPECT_EQ(got->keys, c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AgeTargets,
    ::testing::Values(
        TargetCase{"age://h/db/g", "h", 5432, "db", "g", "postgres", {}, {}},
        // The user information ends at the last "@" and splits at its first ":".
        TargetCase{"age://u:p:w@x@h:6000/db/g", "h", 6000, "db", "g", "u", "p:w@x", {}},
        TargetCase{"age://u:@h/db/g", "h", 5432, "db", "g", "u", "", {}},
        TargetCase{"age://@h/db/g", "h", 5432, "db", "g", "", {}, {}},
        TargetCase{"age://u@h:+7/db/g?key=name,title&x=1&key=other", "h", 7, "db", "g", "u", {}, {"name", "title"}},
        TargetCase{"age://h/db/g?key=", "h", 5432, "db", "g", "postgres", {}, {""}},
        // The graph is everything after the database, slashes included; nothing is decoded.
        TargetCase{"age://h/db/g/x%41", "h", 5432, "db", "g/x%41", "postgres", {}, {}},
        // No brackets: the last ":" starts the port, and the host may be empty.
        TargetCase{"age://::1:5433/db/g", "::1", 5433, "db", "g", "postgres", {}, {}},
        TargetCase{"age://:5433/db/g", "", 5433, "db", "g", "postgres", {}, {}}));

struct RefusalCase {
    std::string target;
    std::string shown;
};

class AgeRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(AgeRefusals, MaskThePassword) {
    const auto got = read_age_target(GetParam().target);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().display(),
              "age target: " + GetParam().shown + " (expected age://[USER[:PASS]@]HOST[:PORT]/DB/GRAPH[?key=PROP])");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AgeRefusals,
    ::testing::Values(RefusalCase{"postgres://h/db/g", "postgres://h/db/g"},
                      RefusalCase{"age://u:pw@h/db", "age://u:***@h/db"},
                      RefusalCase{"age://u:pw@h//g", "age://u:***@h//g"},
                      RefusalCase{"age://h/db/", "age://h/db/"},
                      RefusalCase{"age:///db/g", "age:///db/g"},
                      RefusalCase{"age://h:/db/g", "age://h:/db/g"},
                      RefusalCase{"age://u:s/e#c@h:65536/db/g", "age://u:***@h:65536/db/g"},
                      RefusalCase{"age://h:5x/db/g", "age://h:5x/db/g"},
                      RefusalCase{"age://h:+/db/g", "age://h:+/db/g"},
                      RefusalCase{"age://h", "age://h"}));

TEST(AgeTarget, AQuestionMarkInThePasswordEndsTheAddress) {
    clear_passwords();
    const auto got = read_age_target("age://u:p?w@h/db/g");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().display(),
              "age target: age://u:***@h/db/g (expected age://[USER[:PASS]@]HOST[:PORT]/DB/GRAPH[?key=PROP])");
}

TEST(AgeTarget, PasswordChain) {
    clear_passwords();
    EXPECT_EQ(read_age_target("age://u@h/db/g")->password, std::nullopt);
    ::setenv("TOLVO_AGE_PASS", "", 1);
    ::setenv("PGPASSWORD", "pg", 1);
    EXPECT_EQ(read_age_target("age://u@h/db/g")->password, "pg");
    ::setenv("TOLVO_AGE_PASS", "ours", 1);
    EXPECT_EQ(read_age_target("age://u@h/db/g")->password, "ours");
    ::setenv("TOLVO_AGE_PASS", "\xff", 1);
    EXPECT_EQ(read_age_target("age://u@h/db/g")->password, "pg");
    // A password of the target, even an empty one, is the password.
    EXPECT_EQ(read_age_target("age://u:@h/db/g")->password, "");
    clear_passwords();
}

TEST(AgeTarget, ConnectionText) {
    clear_passwords();
    const auto got = read_age_target("age://o'k:p\\w@h:6000/d b/g?sslmode=verify-full&sslrootcert=/ca.pem");
    ASSERT_TRUE(got);
    EXPECT_EQ(age_connection_text(*got),
              "host='h' port='6000' dbname='d b' user='o\\'k' password='p\\\\w' "
              "passfile='/dev/null/no-password-file' options='' keepalives='1' keepalives_idle='7200' "
              "sslmode='verify-full' sslrootcert='/ca.pem'");
}

// Off this machine TLS is verified against the system's authorities unless
// the target says otherwise; on it, and on a Unix socket, TLS is not asked for.
TEST(AgeTarget, TlsOffThisMachine) {
    clear_passwords();
    const std::vector<PgSetting> plain{{"sslmode", "disable"}, {"client_encoding", "UTF8"}};
    const std::vector<PgSetting> verified{
        {"sslmode", "verify-full"}, {"sslrootcert", kSystemCaBundle}, {"client_encoding", "UTF8"}};
    const std::vector<PgSetting> own{{"client_encoding", "UTF8"}};
    const std::pair<const char*, const std::vector<PgSetting>*> cases[] = {
        {"age://u:pw@db.example/d/g", &verified},
        {"age://u:pw@127.0.0.1,db.example/d/g", &verified},
        {"age://u:pw@127.0.0.1:5/d/g", &plain},
        {"age://u:pw@localhost/d/g", &plain},
        {"age://u:pw@::1:5/d/g", &plain},
        {"age://u:pw@db.example/d/g?sslmode=verify-full&sslrootcert=/ca.pem", &own},
    };
    for (const auto& [target, expected] : cases) {
        const auto read = read_age_target(target);
        ASSERT_TRUE(read) << target;
        const std::string text = age_connection_text(*read);
        const auto added = postgres_added_settings(text);
        ASSERT_TRUE(added) << target << ": " << added.error();
        EXPECT_EQ(*added, *expected) << target;
        EXPECT_EQ(postgres_reaches_only_this_machine(text), expected == &plain) << target;
    }
}

TEST(AgeSql, DollarTag) {
    EXPECT_EQ(dollar_tag("MATCH (m) RETURN m"), "$tolvo$");
    EXPECT_EQ(dollar_tag("MATCH (m:`a$tolvo$b`) RETURN m"), "$tolvo1$");
    EXPECT_EQ(dollar_tag("$tolvo$ $tolvo1$ $tolvo2$"), "$tolvo3$");
}

TEST(AgeSql, Wrapper) {
    EXPECT_EQ(cypher_sql("o'k\\x", "MATCH (m) RETURN m", 2, false),
              "SELECT * FROM ag_catalog.cypher(E'o''k\\\\x', $tolvo$MATCH (m) RETURN m$tolvo$) AS (c0 agtype, c1 agtype)");
    EXPECT_EQ(cypher_sql("g", "RETURN $v", 1, true),
              "SELECT * FROM ag_catalog.cypher(E'g', $tolvo$RETURN $v$tolvo$, $1) AS (c0 agtype)");
}

struct AgtypeCase {
    std::string text;
    std::optional<std::string> json;  // the value as compact JSON; none: not agtype
};

class Agtypes : public ::testing::TestWithParam<AgtypeCase> {};

TEST_P(Agtypes, Parse) {
    const std::optional<json::JsonValue> got = parse_agtype(GetParam().text);
    ASSERT_EQ(got.has_value(), GetParam().json.has_value()) << GetParam().text;
    if (got) {
        EXPECT_EQ(json::compact_json(*got), *GetParam().json);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Agtypes,
    ::testing::Values(
        AgtypeCase{"  {\"id\": 1, \"label\": \"P\", \"properties\": {}}::vertex\n",
                   R"({"id":1,"label":"P","properties":{}})"},
        AgtypeCase{"3::numeric", "3"},
        AgtypeCase{"12.50::numeric", "12.5"},
        AgtypeCase{"7::", "7"},
        AgtypeCase{R"({"p": {"n": 1.5::numeric, "s": "a::b"}})", R"({"p":{"n":1.5,"s":"a::b"}})"},
        AgtypeCase{R"("say \"x::y\"")", R"("say \"x::y\"")"},
        AgtypeCase{R"([{"id": 1}::vertex, {"id": 2}::edge, {"id": 3}::vertex]::path)",
                   R"([{"id":1},{"id":2},{"id":3}])"},
        AgtypeCase{"-0", "-0"},
        AgtypeCase{"null", "null"},
        AgtypeCase{"", std::nullopt},
        AgtypeCase{"1::vert ex", std::nullopt},
        AgtypeCase{"{\"a\": 1", std::nullopt},
        AgtypeCase{"NaN", std::nullopt}));

TEST(Agtype, Entities) {
    const auto vertex = parse_agtype(R"({"id": 9223372036854775807, "label": "P", "properties": {"a": [1]}})");
    ASSERT_TRUE(vertex);
    EXPECT_EQ(agtype_id(*vertex), 9223372036854775807);
    ASSERT_NE(agtype_label(*vertex), nullptr);
    EXPECT_EQ(*agtype_label(*vertex), "P");
    EXPECT_EQ(agtype_properties(*vertex).size(), 1u);
    const auto odd = parse_agtype(R"({"id": 9223372036854775808, "label": 1, "properties": []})");
    ASSERT_TRUE(odd);
    EXPECT_EQ(agtype_id(*odd), std::nullopt);
    EXPECT_EQ(agtype_label(*odd), nullptr);
    EXPECT_TRUE(agtype_properties(*odd).empty());
    EXPECT_EQ(agtype_id(*parse_agtype(R"({"id": -4})")), -4);
    EXPECT_EQ(agtype_id(*parse_agtype(R"({"id": 1.0})")), std::nullopt);
    EXPECT_EQ(parse_agtype("-0")->kind, json::JsonValue::Kind::Float);
}

}  // namespace
}  // namespace tolvo::age
