#include "services/kafka/target.h"

#include <charconv>

#include "core/encoding/encoding.h"
#include "core/target/display_target.h"
#include "core/url/url_parts.h"
#include "net/http/endpoint.h"

namespace tolvo::kafka {

namespace {

constexpr std::string_view kSlashed = "kafka://";
constexpr std::string_view kBare = "kafka:";

std::vector<std::string> split_commas(std::string_view text) {
    std::vector<std::string> out;
    for (;;) {
        const std::size_t comma = text.find(',');
        out.emplace_back(text.substr(0, comma));
        if (comma == std::string_view::npos) return out;
        text.remove_prefix(comma + 1);
    }
}

// The value of the first piece that begins with KEY=, if any.
std::optional<std::string_view> option(std::string_view options, std::string_view key) {
    while (!options.empty()) {
        const std::size_t amp = options.find('&');
        const std::string_view piece = options.substr(0, amp);
        if (piece.size() > key.size() && piece.starts_with(key) && piece[key.size()] == '=')
            return piece.substr(key.size() + 1);
        if (amp == std::string_view::npos) break;
        options.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

bool switched_on(std::optional<std::string_view> value) { return value && *value != "0"; }

std::string decoded(std::string_view text) {
    return decode_with_label(url::percent_decode(text), "utf-8").value_or(std::string());
}

// An ISO date or date-time, else signed epoch milliseconds.
std::expected<std::optional<Instant>, KafkaError> instant_option(std::string_view options, std::string_view key) {
    const std::optional<std::string_view> value = option(options, key);
    if (!value) return std::nullopt;
    if (std::optional<Instant> iso = parse_iso_instant(*value)) {
        iso->offset.reset();
        return iso;
    }
    std::string_view digits = *value;
    const bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+')) digits.remove_prefix(1);
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    const bool all_digits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (!all_digits || ec != std::errc() || end != digits.data() + digits.size() || magnitude > limit)
        return std::unexpected(KafkaError::target(std::string(key) + "=" + std::string(*value) +
                                                  ": not an instant or epoch millis"));
    const std::int64_t ms = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return Instant{floor_div(ms, 1000), static_cast<std::uint32_t>(floor_mod(ms, 1000)) * 1'000'000u, std::nullopt};
}

// The host of a HOST:PORT piece; an IPv6 address keeps its brackets.
std::string_view broker_host(std::string_view broker) {
    if (broker.starts_with('[')) return broker.substr(0, broker.find(']') + 1);
    return broker.substr(0, broker.rfind(':'));
}

}  // namespace

std::string KafkaError::display() const {
    if (kind == Kind::Kafka) return "kafka: " + text;
    return "kafka target: " + text +
           " (expected kafka://HOST:PORT[,HOST:PORT\u2026][?topics=\u2026&from=\u2026&until=\u2026])";
}

std::string display_kafka_target(std::string_view target) {
    if (!target.starts_with(kBare) || target.starts_with(kSlashed)) return display_target(target);
    // Masked as the "//" form would be, then shown as written.
    const std::string masked = display_target(std::string(kSlashed) + std::string(target.substr(kBare.size())));
    return std::string(kBare) + masked.substr(kSlashed.size());
}

std::expected<KafkaTarget, KafkaError> read_kafka_target(std::string_view target) {
    const KafkaError malformed = KafkaError::target(display_kafka_target(target));
    std::string_view rest;
    if (target.starts_with(kSlashed)) rest = target.substr(kSlashed.size());
    else if (target.starts_with(kBare)) rest = target.substr(kBare.size());
    else return std::unexpected(malformed);

    const std::size_t question = rest.find('?');
    std::string_view address = rest.substr(0, question);
    const std::optional<std::string_view> options =
        question == std::string_view::npos ? std::nullopt : std::optional(rest.substr(question + 1));
    while (address.ends_with('/')) address.remove_suffix(1);

    KafkaTarget out;
    std::string_view hosts = address;
    if (const std::size_t at = address.rfind('@'); at != std::string_view::npos) {
        const std::string_view userinfo = address.substr(0, at);
        hosts = address.substr(at + 1);
        if (const std::size_t colon = userinfo.find(':'); colon != std::string_view::npos) {
            out.user = decoded(userinfo.substr(0, colon));
            out.password = decoded(userinfo.substr(colon + 1));
        }
    }
    if (hosts.empty()) return std::unexpected(malformed);
    out.brokers = split_commas(hosts);

    const std::string_view opts = options.value_or(std::string_view());
    std::expected<std::optional<Instant>, KafkaError> from = instant_option(opts, "from");
    if (!from) return std::unexpected(std::move(from.error()));
    std::expected<std::optional<Instant>, KafkaError> until = instant_option(opts, "until");
    if (!until) return std::unexpected(std::move(until.error()));
    out.from = *from;
    out.until = *until;
    if (const std::optional<std::string_view> topics = option(opts, "topics")) out.topics = split_commas(*topics);
    out.internal = switched_on(option(opts, "internal"));
    out.tls = switched_on(option(opts, "tls"));

    if (out.user) {
        const std::string_view sasl = option(opts, "sasl").value_or("scram-sha-256");
        if (sasl == "plain") out.sasl = SaslMechanism::Plain;
        else if (sasl == "scram-sha-256") out.sasl = SaslMechanism::ScramSha256;
        else if (sasl == "scram-sha-512") out.sasl = SaslMechanism::ScramSha512;
        else
            return std::unexpected(KafkaError::target("sasl=" + std::string(sasl) +
                                                      ": expected scram-sha-256, scram-sha-512, or plain"));
        if (!out.tls)
            for (const std::string& broker : out.brokers)
                if (!http::is_loopback_host(broker_host(broker)))
                    return std::unexpected(KafkaError::kafka(
                        "a login goes to a broker off this machine only over TLS: add tls=1 to the target"));
    }
    return out;
}

}  // namespace tolvo::kafka
