#include <gtest/gtest.h>

#include <cstdlib>

#include "core/codec/base_encoding.h"
#include "graph/arangodb/target.h"

namespace tolvo::arangodb {
namespace {

struct TargetCase {
    std::string target;
    std::string base_url;
    std::optional<std::string> credentials;  // before base64
    const char* env_password = nullptr;
};

class ArangoTargets : public ::testing::TestWithParam<TargetCase> {
protected:
    void SetUp() override {
        if (GetParam().env_password != nullptr) ::setenv("TOLVO_ARANGO_PASS", GetParam().env_password, 1);
        else ::unsetenv("TOLVO_ARANGO_PASS");
    }
    void TearDown() override { ::unsetenv("TOLVO_ARANGO_PASS"); }
};

TEST_P(ArangoTargets, Read) {
    const auto got = read_arango_target(GetParam().target);
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(got->base_url, GetParam().base_url);
    const std::optional<std::string> expected =
        GetParam().credentials ? std::optional<std::string>("Basic " + base64_encode(*GetParam().credentials))
                               : std::nullopt;
    EXPECT_EQ(got->authorization, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArangoTargets,
    ::testing::Values(
        TargetCase{"arango://db.example/shop", "http://db.example:8529/_db/shop", {}},
        // No user part: no login, even with a password in the environment.
        TargetCase{"arango://db.example/shop", "http://db.example:8529/_db/shop", {}, "pw"},
        TargetCase{"arango://db.example:9000/shop", "http://db.example:9000/_db/shop", {}},
        TargetCase{"arango+s://u:pw@db.example/shop", "https://db.example:8529/_db/shop", "u:pw"},
        // The user part ends at the last "@"; it is used as written.
        TargetCase{"arango://u:p@ss@127.0.0.1/shop", "http://127.0.0.1:8529/_db/shop", "u:p@ss", "other"},
        TargetCase{"arango://u@localhost/shop", "http://localhost:8529/_db/shop", "u:pw", "pw"},
        TargetCase{"arango://u@localhost/shop", "http://localhost:8529/_db/shop", "u:"},
        TargetCase{"arango://@localhost/shop", "http://localhost:8529/_db/shop", ":"},
        TargetCase{"arango://[::1]/shop", "http://[::1]:8529/_db/shop", {}},
        TargetCase{"arango://u:pw@[::1]:7001/shop", "http://[::1]:7001/_db/shop", "u:pw"},
        // The database is one path segment of every address.
        TargetCase{"arango://h/a/b?x", "http://h:8529/_db/a%2Fb%3Fx", {}}));

class ArangoRefusals : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(ArangoRefusals, ShowTheMaskedTarget) {
    const auto got = read_arango_target(GetParam().first);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().display(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArangoRefusals,
    ::testing::Values(
        std::pair<std::string, std::string>{"arango:/", "arangodb target: arango:/ (expected arango://[USER:PASS@]HOST[:8529]/DB)"},
        std::pair<std::string, std::string>{"arango://u:pw@h", "arangodb target: arango://u:***@h (expected arango://[USER:PASS@]HOST[:8529]/DB)"},
        std::pair<std::string, std::string>{"arango://h/.", "arangodb target: arango://h/. (expected arango://[USER:PASS@]HOST[:8529]/DB)"},
        std::pair<std::string, std::string>{"arango://h:x/db", "arangodb target: arango://h:x/db (expected arango://[USER:PASS@]HOST[:8529]/DB)"},
        std::pair<std::string, std::string>{"arango://[::1/db", "arangodb target: arango://[::1/db (expected arango://[USER:PASS@]HOST[:8529]/DB)"},
        std::pair<std::string, std::string>{"arango://u:pw@10.0.0.7/db",
                                            "arangodb: a login goes to a host off this machine only over TLS: "
                                            "write the target with arango+s://"}));

}  // namespace
}  // namespace tolvo::arangodb
