// kafka: targets: brokers, logins, options and the time window.
#include <gtest/gtest.h>

#include "services/kafka/target.h"

namespace tolvo::kafka {
namespace {

struct TargetCase {
    const char* target;
    std::vector<std::string> brokers;
    std::optional<std::string> user;
    std::optional<std::string> password;
    SaslMechanism sasl;
    bool tls;
    bool internal;
    std::optional<std::vector<std::string>> topics;
    std::optional<std::int64_t> from_secs;
    std::uint32_t from_nanos;
};

class KafkaTargetRead : public ::testing::TestWithParam<TargetCase> {};

TEST_P(KafkaTargetRead, ReadsEveryPart) {
    const TargetCase& c = GetParam();
    std::expected<KafkaTarget, KafkaError> read = read_kafka_target(c.target);
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(read->brokers, c.brokers);
    EXPECT_EQ(read->user, c.user);
    EXPECT_EQ(read->password, c.password);
    EXPECT_EQ(read->sasl, c.sasl);
    EXPECT_EQ(read->tls, c.tls);
    EXPECT_EQ(read->internal, c.internal);
    EXPECT_EQ(read->topics, c.topics);
    ASSERT_EQ(read->from.has_value(), c.from_secs.has_value());
    if (c.from_secs) {
        EXPECT_EQ(read->from->secs, *c.from_secs);
        EXPECT_EQ(read->from->nanos, c.from_nanos);
        EXPECT_FALSE(read->from->offset);
    }
}

using S = SaslMechanism;
using Names = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Cases, KafkaTargetRead,
    ::testing::Values(
        TargetCase{"kafka://b1:9092,b2:9092", {"b1:9092", "b2:9092"}, {}, {}, S::ScramSha256, false, false, {}, {}, 0},
        TargetCase{"kafka:b1:9092///", {"b1:9092"}, {}, {}, S::ScramSha256, false, false, {}, {}, 0},
        // Pieces are kept as written, empty ones too.
        TargetCase{"kafka:a,,b", {"a", "", "b"}, {}, {}, S::ScramSha256, false, false, {}, {}, 0},
        // A percent-encoded password; a login to this machine needs no TLS.
        TargetCase{"kafka://ann:p%40ss%zz@127.0.0.1:9092", {"127.0.0.1:9092"}, "ann", "p@ss%zz", S::ScramSha256,
                   false, false, {}, {}, 0},
        TargetCase{"kafka://ann:x:y@localhost:1?sasl=plain", {"localhost:1"}, "ann", "x:y", S::Plain, false, false,
                   {}, {}, 0},
        TargetCase{"kafka://a:b@[::1]:1?sasl=scram-sha-512", {"[::1]:1"}, "a", "b", S::ScramSha512, false, false,
                   {}, {}, 0},
        TargetCase{"kafka://a:b@broker.example:9093?tls=1", {"broker.example:9093"}, "a", "b", S::ScramSha256, true,
                   false, {}, {}, 0},
        // A user name alone is no login, and the mechanism is not read.
        TargetCase{"kafka://ann@broker.example:1?sasl=nope", {"broker.example:1"}, {}, {}, S::ScramSha256, false,
                   false, {}, {}, 0},
        // Switches: only "0" is off; the first piece of a key counts.
        TargetCase{"kafka:h:1?tls=&internal=yes&tls=0", {"h:1"}, {}, {}, S::ScramSha256, true, true, {}, {}, 0},
        TargetCase{"kafka:h:1?tls=0&internal=0&tls", {"h:1"}, {}, {}, S::ScramSha256, false, false, {}, {}, 0},
        TargetCase{"kafka:h:1?topics=a,__b&other=1", {"h:1"}, {}, {}, S::ScramSha256, false, false, Names{"a", "__b"},
                   {}, 0},
        TargetCase{"kafka:h:1?topics=", {"h:1"}, {}, {}, S::ScramSha256, false, false, Names{""}, {}, 0},
        // Epoch milliseconds, negative ones floored; ISO instants with their offset applied.
        TargetCase{"kafka:h:1?from=-1", {"h:1"}, {}, {}, S::ScramSha256, false, false, {}, -1, 999'000'000},
        TargetCase{"kafka:h:1?from=+1500", {"h:1"}, {}, {}, S::ScramSha256, false, false, {}, 1, 500'000'000},
        TargetCase{"kafka:h:1?from=0", {"h:1"}, {}, {}, S::ScramSha256, false, false, {}, 0, 0},
        TargetCase{"kafka:h:1?from=1970-01-01T00:00:00Z", {"h:1"}, {}, {}, S::ScramSha256, false, false, {}, 0, 0},
        TargetCase{"kafka:h:1?from=1970-01-01T01:00:00+01:00", {"h:1"}, {}, {}, S::ScramSha256, false, false, {}, 0, 0},
        TargetCase{"kafka:h:1?from=-9223372036854775808", {"h:1"}, {}, {}, S::ScramSha256, false, false, {},
                   -9223372036854776, 192'000'000}));

struct RefusedCase {
    const char* target;
    const char* message;
};

class KafkaTargetRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(KafkaTargetRefused, SaysWhy) {
    std::expected<KafkaTarget, KafkaError> read = read_kafka_target(GetParam().target);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().display(), GetParam().message);
}

constexpr const char* kLogin = "kafka: a login goes to a broker off this machine only over TLS: add tls=1 to the target";

INSTANTIATE_TEST_SUITE_P(
    Cases, KafkaTargetRefused,
    ::testing::Values(
        RefusedCase{"kafka:", "kafka target: kafka: (expected kafka://HOST:PORT[,HOST:PORT\u2026][?topics=\u2026&from=\u2026&until=\u2026])"},
        RefusedCase{"kafka:u:pw@//", "kafka target: kafka:u:***@// (expected kafka://HOST:PORT[,HOST:PORT\u2026][?topics=\u2026&from=\u2026&until=\u2026])"},
        RefusedCase{"kafka:h:1?from=1.5", "kafka target: from=1.5: not an instant or epoch millis (expected kafka://HOST:PORT[,HOST:PORT\u2026][?topics=\u2026&from=\u2026&until=\u2026])"},
        RefusedCase{"kafka:h:1?until=-", "kafka target: until=-: not an instant or epoch millis (expected kafka://HOST:PORT[,HOST:PORT\u2026][?topics=\u2026&from=\u2026&until=\u2026])"},
        RefusedCase{"kafka:h:1?until=9223372036854775808", "kafka target: until=9223372036854775808: not an instant or epoch millis (expected kafka://HOST:PORT[,HOST:PORT\u2026][?topics=\u2026&from=\u2026&until=\u2026])"},
        RefusedCase{"kafka://u:p@h:1?sasl=Plain", "kafka target: sasl=Plain: expected scram-sha-256, scram-sha-512, or plain (expected kafka://HOST:PORT[,HOST:PORT\u2026][?topics=\u2026&from=\u2026&until=\u2026])"},
        RefusedCase{"kafka://u:p@broker.example:9092", kLogin},
        RefusedCase{"kafka://u:p@broker.example:9092?sasl=scram-sha-512&tls=0", kLogin},
        RefusedCase{"kafka://u:p@localhost:1,10.0.0.1:9092?sasl=plain", kLogin}));

TEST(KafkaTargetDisplay, MasksThePasswordInBothForms) {
    EXPECT_EQ(display_kafka_target("kafka:ann:secret@h:1?x"), "kafka:ann:***@h:1?x");
    EXPECT_EQ(display_kafka_target("kafka://ann:secret@h:1"), "kafka://ann:***@h:1");
    EXPECT_EQ(display_kafka_target("kafka:h:1"), "kafka:h:1");
}

}  // namespace
}  // namespace tolvo::kafka
