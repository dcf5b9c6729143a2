#include <gtest/gtest.h>

#include "services/ldap/connection.h"
#include "services/ldap/target.h"

namespace tolvo::ldap {
namespace {

struct TargetCase {
    std::string target;
    std::string url;
    std::string host;
    std::string base_dn;
    std::optional<std::string> user;
    std::optional<std::string> password;
};

class Targets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(Targets, Read) {
    const auto got = read_ldap_target(GetParam().target);
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(got->url, GetParam().url);
    EXPECT_EQ(got->host, GetParam().host);
    EXPECT_EQ(got->base_dn, GetParam().base_dn);
    EXPECT_EQ(got->user, GetParam().user);
    EXPECT_EQ(got->password, GetParam().password);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Targets,
    ::testing::Values(
        TargetCase{"ldap://h/o=Example", "ldap://h:389", "h", "o=Example", {}, {}},
        TargetCase{"ldaps://h/o=Example", "ldaps://h:636", "h", "o=Example", {}, {}},
        TargetCase{"ldap://h:1389/o=Example", "ldap://h:1389", "h", "o=Example", {}, {}},
        // The last "@" ends the user information; "%40" and a bare "@" reach the bind alike.
        TargetCase{"ldap://cn=a:p@ss@h/o=X", "ldap://h:389", "h", "o=X", "cn=a", "p@ss"},
        TargetCase{"ldap://cn%3Da:p%40ss@h/o=X", "ldap://h:389", "h", "o=X", "cn=a", "p@ss"},
        // A "%" without two hexadecimal digits stays; decoded bytes that are no UTF-8 read as U+FFFD.
        TargetCase{"ldap://u:%zz@h/o=%2F%ff", "ldap://h:389", "h", "o=/\xEF\xBF\xBD", "u", "%zz"},
        TargetCase{"ldap://u:@h/o=X", "ldap://h:389", "h", "o=X", "u", ""},
        // A bracketed IPv6 address holds colons of its own.
        TargetCase{"ldap://[::1]/o=X", "ldap://[::1]:389", "[::1]", "o=X", {}, {}},
        TargetCase{"ldaps://[::1]:7636/o=X", "ldaps://[::1]:7636", "[::1]", "o=X", {}, {}}));

class Refusals : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(Refusals, ShowTheTargetWithoutItsPassword) {
    const auto got = read_ldap_target(GetParam().first);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().display(),
              "ldap target: " + GetParam().second + " (expected ldap://[USER:PASS@]HOST[:PORT]/BASE_DN)");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(std::pair{"ldap://h", "ldap://h"}, std::pair{"ldap://h/", "ldap://h/"},
                      std::pair{"ldap://u@h/o=X", "ldap://u@h/o=X"}, std::pair{"http://h/o=X", "http://h/o=X"},
                      std::pair{"ldap://u:secret@h", "ldap://u:***@h"}));

TEST(FirstRdn, StopsAtTheFirstCommaNoBackslashEscapes) {
    EXPECT_EQ(first_rdn("cn=Smith\\, John,ou=People,o=X"), "cn=Smith\\, John");
    EXPECT_EQ(first_rdn("cn=a\\\\,o=X"), "cn=a\\\\");
    EXPECT_EQ(first_rdn("o=X"), "o=X");
    EXPECT_EQ(first_rdn("cn=trailing\\"), "cn=trailing\\");
}

}  // namespace
}  // namespace tolvo::ldap
