// What a kafka: target names: the bootstrap brokers, the login it carries, whether to speak
// TLS, which topics to show and the time window of their records.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/time/instant.h"

namespace tolvo::kafka {

struct KafkaError {
    enum class Kind : std::uint8_t { Target, Kafka };
    Kind kind = Kind::Kafka;
    std::string text;  // Target: the faulty piece (a target shown with its password masked)

    static KafkaError target(std::string text) { return {Kind::Target, std::move(text)}; }
    static KafkaError kafka(std::string text) { return {Kind::Kafka, std::move(text)}; }
    std::string display() const;
};

enum class SaslMechanism : std::uint8_t { ScramSha256, ScramSha512, Plain };

struct KafkaTarget {
    std::vector<std::string> brokers;  // HOST:PORT pieces as written
    std::optional<std::string> user;   // with a password: a SASL login
    std::optional<std::string> password;
    SaslMechanism sasl = SaslMechanism::ScramSha256;
    bool tls = false;
    bool internal = false;                          // show topics whose names begin with "__"
    std::optional<std::vector<std::string>> topics; // only these topics
    std::optional<Instant> from;                    // records before it are left out
    std::optional<Instant> until;                   // records at or after it are left out
};

// The target read by its grammar. A login to a broker off this machine is refused without
// TLS: the password, or the SCRAM exchange that proves it, would cross the network in clear.
std::expected<KafkaTarget, KafkaError> read_kafka_target(std::string_view target);

// The target as messages show it: its password masked, also in the "kafka:" form without "//".
std::string display_kafka_target(std::string_view target);

}  // namespace tolvo::kafka
