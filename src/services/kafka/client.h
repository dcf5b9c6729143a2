// The connection to a Kafka cluster, over librdkafka: the bootstrap brokers, the login and TLS
// of the target, the cluster's topic list, and one partition read at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/kafka/records.h"
#include "services/kafka/target.h"

namespace tolvo::kafka {

struct TopicListing {
    std::string name;
    std::vector<std::int32_t> partitions;  // ascending
};

// How long one request may take, retries included, before it fails; a shorter idle limit of
// TOLVO_HTTP_TIMEOUT shortens it.
inline constexpr int kRequestDeadlineMs = 30'000;

class KafkaClient {
public:
    // Connects to the bootstrap brokers and reads the cluster's topics.
    static std::expected<std::unique_ptr<KafkaClient>, KafkaError> connect(const KafkaTarget& target);
    ~KafkaClient();
    KafkaClient(const KafkaClient&) = delete;
    KafkaClient& operator=(const KafkaClient&) = delete;

    const std::vector<TopicListing>& topics() const { return topics_; }

    // The records of one partition inside the window, or the client's error text. A failure drops
    // the connections: the next read makes them anew.
    std::expected<std::vector<FetchedRecord>, std::string> fetch_partition_records(std::string_view topic,
                                                                                   std::int32_t partition,
                                                                                   const RecordWindow& window);

    struct Handle;

private:
    KafkaClient(KafkaTarget target, std::unique_ptr<Handle> handle);
    static std::expected<std::unique_ptr<Handle>, KafkaError> make_handle(const KafkaTarget& target);

    KafkaTarget target_;
    std::unique_ptr<Handle> handle_;  // none after a failed read
    std::vector<TopicListing> topics_;
};

}  // namespace tolvo::kafka
