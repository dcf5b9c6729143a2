#include <gtest/gtest.h>

#include "core/target/display_target.h"

namespace tolvo {
namespace {

struct Case {
    std::string target;
    std::string shown;
};

class DisplayTarget : public ::testing::TestWithParam<Case> {};

TEST_P(DisplayTarget, Masks) { EXPECT_EQ(display_target(GetParam().target), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayTarget,
    ::testing::Values(
        // A password in the userinfo.
        Case{"redis://app:s3cret@cache.local:6380/2", "redis://app:***@cache.local:6380/2"},
        Case{"redis://:pw@h", "redis://:***@h"},
        Case{"redis://u:@h", "redis://u:***@h"},
        Case{"neo4j://u:p@ss:w@h:7474", "neo4j://u:***@h:7474"},
        Case{"u:pw@host/db", "u:***@host/db"},
        Case{"git:ssh://u:pw@h/r", "git:ssh://u:***@h/r"},
        // "/" and "#" in a password no longer end the userinfo.
        Case{"neo4j://u:pa/ss@h/db", "neo4j://u:***@h/db"},
        Case{"age://u:pa#ss@h/db/g", "age://u:***@h/db/g"},
        // Nothing to mask.
        Case{"http://host/path@x", "http://host/path@x"},
        Case{"redis://user@host", "redis://user@host"},
        Case{"data/x.json", "data/x.json"},
        Case{"", ""},
        Case{"x.json?encoding=nope", "x.json?encoding=nope"},
        // Secrets in options and keyword/value connection strings.
        Case{"redis://h:6379?password=pw&db=1", "redis://h:6379?password=***&db=1"},
        Case{"x?api_key=k&TOKEN=t&user=u", "x?api_key=***&TOKEN=***&user=u"},
        Case{"https://h/p?q=1&client_secret=s", "https://h/p?q=1&client_secret=***"},
        Case{"host=db password=pw dbname=x", "host=db password=*** dbname=x"},
        Case{"host=db password='a b\\' c' user=u", "host=db password=*** user=u"},
        Case{"host=db PWD=x", "host=db PWD=***"},
        Case{"host=db password=pw?x=1", "host=db password=***?x=1"},
        Case{"postgres://u:pw@h/db?sslkey=/k.pem&sslmode=require",
             "postgres://u:***@h/db?sslkey=***&sslmode=require"},
        // A shared access signature runs to the end of the options.
        Case{"az://acct/c?endpoint=https://h&sas=sv=2020-10-02&sp=rl&sig=abc%2B",
             "az://acct/c?endpoint=https://h&sas=***"},
        Case{"az://acct/c?sig=abc&x=1", "az://acct/c?sig=***&x=1"},
        Case{"x?signal=1&sass=2", "x?signal=1&sass=2"}));

}  // namespace
}  // namespace tolvo
