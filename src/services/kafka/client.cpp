#include "services/kafka/client.h"

#include <librdkafka/rdkafka.h>

#include <algorithm>
#include <chrono>

#include "core/interrupt/interrupt.h"
#include "core/interrupt/wait.h"
#include "net/http/agent.h"

namespace tolvo::kafka {

namespace {

constexpr int kPollMs = 500;  // the longest the broker holds a fetch that has nothing to give

// The longest one request may wait: the 30 s deadline, or the idle limit of TOLVO_HTTP_TIMEOUT
// where that is shorter, as it is now.
int request_limit_ms() {
    const std::uint64_t idle = http::http_timeout_from_environment();
    return idle >= kRequestDeadlineMs / 1000 ? kRequestDeadlineMs : static_cast<int>(idle) * 1000;
}

// "no answer from the brokers within N s", with the reason the client last gave.
std::string no_answer_text(int limit_ms) {
    return "no answer from the brokers within " + std::to_string(limit_ms / 1000) + " s";
}

// librdkafka's own log lines are dropped: the library writes nothing to standard error.
void drop_log(const rd_kafka_t*, int, const char*, const char*) {}

struct ClientErrors {
    std::string last;  // the latest error the client reported on its own (a broker down, a login refused)
    // Every broker was found down (refused, closed) since the wait in progress began: nothing can
    // come, so the wait ends at once with the reason.
    bool all_down = false;
};

void keep_error(rd_kafka_t*, int error, const char* reason, void* opaque) {
    auto* errors = static_cast<ClientErrors*>(opaque);
    // The summary that every broker is down keeps the reason of the broker that went, which says more.
    if (error == RD_KAFKA_RESP_ERR__ALL_BROKERS_DOWN) {
        errors->all_down = true;
        if (!errors->last.empty()) return;
    }
    errors->last = reason != nullptr ? reason : "";
}

// Makes a blocking call of librdkafka in short slices until it succeeds, fails otherwise, every
// broker is found down, the user stops the call, or the request limit passes: the library's
// own waits cannot be asked to stop. `call` takes the slice's milliseconds.
template <class Call>
rd_kafka_resp_err_t in_slices(rd_kafka_t* kafka, ClientErrors& errors, Call call) {
    errors.all_down = false;
    const WaitClock::time_point deadline = WaitClock::now() + std::chrono::milliseconds(request_limit_ms());
    for (;;) {
        const rd_kafka_resp_err_t err = call(kWaitSliceMs);
        rd_kafka_poll(kafka, 0);
        if (err != RD_KAFKA_RESP_ERR__TIMED_OUT && err != RD_KAFKA_RESP_ERR__TRANSPORT) return err;
        if (interrupt_requested()) return RD_KAFKA_RESP_ERR__INTR;
        if (errors.all_down) return RD_KAFKA_RESP_ERR__ALL_BROKERS_DOWN;
        if (WaitClock::now() >= deadline) return err;
    }
}

// A failure's text; a stop the user asked for reads as the interrupt, a request that outlasted its
// limit says how long it waited.
std::string err_text(rd_kafka_resp_err_t err) {
    if (err == RD_KAFKA_RESP_ERR__INTR) return kInterruptedText;
    if (err == RD_KAFKA_RESP_ERR__TIMED_OUT) return no_answer_text(request_limit_ms());
    return rd_kafka_err2str(err);
}

std::string bootstrap_list(const std::vector<std::string>& brokers) {
    std::string out;
    for (const std::string& broker : brokers) out += (out.empty() ? "" : ",") + broker;
    return out;
}

const char* mechanism_name(SaslMechanism mechanism) {
    switch (mechanism) {
        case SaslMechanism::Plain: return "PLAIN";
        case SaslMechanism::ScramSha512: return "SCRAM-SHA-512";
        case SaslMechanism::ScramSha256: break;
    }
    return "SCRAM-SHA-256";
}

// The settings of a target. Back-off as near as librdkafka allows to 100 ms growing to 500 s;
// every request ends at the request limit. No client id and no size limit of our own.
std::vector<std::pair<std::string, std::string>> settings(const KafkaTarget& target) {
    const bool login = target.user.has_value();
    std::vector<std::pair<std::string, std::string>> out{
        {"bootstrap.servers", bootstrap_list(target.brokers)},
        {"reconnect.backoff.ms", "100"},
        {"reconnect.backoff.max.ms", "500000"},
        {"retry.backoff.ms", "100"},
        {"socket.timeout.ms", std::to_string(request_limit_ms())},
        {"fetch.min.bytes", "1"},
        {"fetch.wait.max.ms", std::to_string(kPollMs)},
        {"fetch.max.bytes", "8388607"},
        {"max.partition.fetch.bytes", "8388607"},
        {"enable.partition.eof", "true"},
        {"security.protocol", target.tls ? (login ? "sasl_ssl" : "ssl") : (login ? "sasl_plaintext" : "plaintext")},
    };
    if (target.tls) {
        // The system's certificate authorities, and the broker's name checked against its certificate.
        out.emplace_back("enable.ssl.certificate.verification", "true");
        out.emplace_back("ssl.endpoint.identification.algorithm", "https");
    }
    if (login) {
        out.emplace_back("sasl.mechanisms", mechanism_name(target.sasl));
        out.emplace_back("sasl.username", *target.user);
        out.emplace_back("sasl.password", target.password.value_or(""));
    }
    return out;
}

std::string with_reason(std::string text, const ClientErrors& errors) {
    if (!errors.last.empty() && errors.last != text) text += " (" + errors.last + ")";
    return text;
}

std::string lossless(const void* data, std::size_t size) { return std::string(static_cast<const char*>(data), size); }

FetchedRecord record_of(const rd_kafka_message_t& message) {
    FetchedRecord out;
    out.offset = message.offset;
    out.timestamp_ms = rd_kafka_message_timestamp(&message, nullptr);
    if (message.key != nullptr) out.key = lossless(message.key, message.key_len);
    if (message.payload != nullptr) out.value = lossless(message.payload, message.len);
    rd_kafka_headers_t* headers = nullptr;
    if (rd_kafka_message_headers(&message, &headers) == RD_KAFKA_RESP_ERR_NO_ERROR) {
        const char* name = nullptr;
        const void* value = nullptr;
        std::size_t size = 0;
        for (std::size_t i = 0; rd_kafka_header_get_all(headers, i, &name, &value, &size) == RD_KAFKA_RESP_ERR_NO_ERROR; ++i)
            out.headers.emplace_back(name, value != nullptr ? lossless(value, size) : std::string());
    }
    return out;
}

}  // namespace

struct KafkaClient::Handle {
    rd_kafka_t* kafka = nullptr;
    std::unique_ptr<ClientErrors> errors = std::make_unique<ClientErrors>();

    ~Handle() {
        if (kafka != nullptr) rd_kafka_destroy(kafka);
    }
};

namespace {

// One partition of the cluster, read with the simple consumer from an offset on.
class LivePartition final : public PartitionSource {
public:
    LivePartition(KafkaClient::Handle& handle, std::string topic, std::int32_t partition)
        : handle_(handle), topic_(std::move(topic)), partition_(partition) {}
    ~LivePartition() override {
        if (started_) rd_kafka_consume_stop(reader_, partition_);
        if (reader_ != nullptr) rd_kafka_topic_destroy(reader_);
    }
    LivePartition(const LivePartition&) = delete;
    LivePartition& operator=(const LivePartition&) = delete;

    // The earliest offset, then the latest: a lookup by time with the two special times, which
    // keeps to the time it is given (the plain watermark query waits on a broker gone without end).
    std::expected<std::pair<std::int64_t, std::int64_t>, std::string> watermarks() override {
        std::expected<std::int64_t, rd_kafka_resp_err_t> low = offset_at(RD_KAFKA_OFFSET_BEGINNING);
        if (!low) return std::unexpected(failure(low.error()));
        std::expected<std::int64_t, rd_kafka_resp_err_t> high = offset_at(RD_KAFKA_OFFSET_END);
        if (!high) return std::unexpected(failure(high.error()));
        return std::pair{*low, *high};
    }

    std::expected<void, std::string> start(std::int64_t offset) override {
        if (reader_ == nullptr) reader_ = rd_kafka_topic_new(handle_.kafka, topic_.c_str(), nullptr);
        if (reader_ == nullptr) return std::unexpected(failure(rd_kafka_last_error()));
        if (started_) rd_kafka_consume_stop(reader_, partition_);
        started_ = rd_kafka_consume_start(reader_, partition_, offset) == 0;
        if (!started_) return std::unexpected(failure(rd_kafka_last_error()));
        return {};
    }

    // Waits for records until the partition's end is reported; a partition that gives nothing
    // for the whole deadline fails rather than passing for an empty one.
    std::expected<std::vector<FetchedRecord>, std::string> next_records() override {
        const int limit_ms = request_limit_ms();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        Taken taken;
        handle_.errors->all_down = false;
        while (std::chrono::steady_clock::now() < deadline) {
            // Short waits, so that Ctrl-C and a broker that went away are seen at once; the call
            // returns with what has come as soon as anything has, where a batch of a fixed size
            // would wait out the slice for the rest.
            const int count = rd_kafka_consume_callback(reader_, partition_, kWaitSliceMs, &take, &taken);
            rd_kafka_poll(handle_.kafka, 0);
            if (count < 0) return std::unexpected(failure(rd_kafka_last_error()));
            if (count == 0 && interrupt_requested()) return std::unexpected(std::string(kInterruptedText));
            if (count == 0 && handle_.errors->all_down)
                return std::unexpected(with_reason("no broker answers", *handle_.errors));
            if (!taken.error.empty()) return std::unexpected(with_reason(std::move(taken.error), *handle_.errors));
            if (taken.at_end || !taken.records.empty()) return std::move(taken.records);
        }
        return std::unexpected(with_reason(no_answer_text(limit_ms), *handle_.errors));
    }

private:
    // What one consuming call gave: the records, the end of the partition, the first error.
    struct Taken {
        std::vector<FetchedRecord> records;
        bool at_end = false;
        std::string error;
    };
    static void take(rd_kafka_message_t* message, void* opaque) {
        Taken& taken = *static_cast<Taken*>(opaque);
        if (message->err == RD_KAFKA_RESP_ERR_NO_ERROR) taken.records.push_back(record_of(*message));
        else if (message->err == RD_KAFKA_RESP_ERR__PARTITION_EOF) taken.at_end = true;
        else if (taken.error.empty()) taken.error = rd_kafka_message_errstr(message);
    }

    std::expected<std::int64_t, rd_kafka_resp_err_t> offset_at(std::int64_t which) {
        rd_kafka_topic_partition_list_t* list = rd_kafka_topic_partition_list_new(1);
        std::int64_t found = 0;
        const rd_kafka_resp_err_t err = in_slices(handle_.kafka, *handle_.errors, [&](int ms) {
            rd_kafka_topic_partition_t* entry = list->cnt == 0 ? rd_kafka_topic_partition_list_add(list, topic_.c_str(), partition_) : &list->elems[0];
            entry->offset = which;
            entry->err = RD_KAFKA_RESP_ERR_NO_ERROR;
            rd_kafka_resp_err_t got = rd_kafka_offsets_for_times(handle_.kafka, list, ms);
            if (got == RD_KAFKA_RESP_ERR_NO_ERROR) got = entry->err;
            found = entry->offset;
            return got;
        });
        rd_kafka_topic_partition_list_destroy(list);
        if (err != RD_KAFKA_RESP_ERR_NO_ERROR) return std::unexpected(err);
        return found;
    }

    std::string failure(rd_kafka_resp_err_t err) const {
        rd_kafka_poll(handle_.kafka, 0);
        if (err == RD_KAFKA_RESP_ERR__INTR) return kInterruptedText;
        return with_reason(err_text(err), *handle_.errors);
    }

    KafkaClient::Handle& handle_;
    std::string topic_;
    std::int32_t partition_;
    rd_kafka_topic_t* reader_ = nullptr;
    bool started_ = false;
};

}  // namespace

KafkaClient::KafkaClient(KafkaTarget target, std::unique_ptr<Handle> handle)
    : target_(std::move(target)), handle_(std::move(handle)) {}
KafkaClient::~KafkaClient() = default;

std::expected<std::unique_ptr<KafkaClient::Handle>, KafkaError> KafkaClient::make_handle(const KafkaTarget& target) {
    auto handle = std::make_unique<Handle>();
    char reason[512] = {};
    rd_kafka_conf_t* conf = rd_kafka_conf_new();
    for (const auto& [key, value] : settings(target)) {
        if (rd_kafka_conf_set(conf, key.c_str(), value.c_str(), reason, sizeof reason) != RD_KAFKA_CONF_OK) {
            rd_kafka_conf_destroy(conf);
            return std::unexpected(KafkaError::kafka((key.starts_with("ssl") ? "tls: " : "") + std::string(reason)));
        }
    }
    rd_kafka_conf_set_log_cb(conf, &drop_log);
    rd_kafka_conf_set_error_cb(conf, &keep_error);
    rd_kafka_conf_set_opaque(conf, handle->errors.get());
    // On success the handle owns the settings; on failure they are still ours.
    handle->kafka = rd_kafka_new(RD_KAFKA_CONSUMER, conf, reason, sizeof reason);
    if (handle->kafka == nullptr) {
        rd_kafka_conf_destroy(conf);
        return std::unexpected(KafkaError::kafka(target.tls ? "tls: " + std::string(reason) : std::string(reason)));
    }
    return handle;
}

std::expected<std::unique_ptr<KafkaClient>, KafkaError> KafkaClient::connect(const KafkaTarget& target) {
    std::expected<std::unique_ptr<Handle>, KafkaError> handle = make_handle(target);
    if (!handle) return std::unexpected(std::move(handle.error()));
    Handle& made = **handle;
    const struct rd_kafka_metadata* metadata = nullptr;
    // A port where nothing listens is told as soon as the client finds every broker down.
    const rd_kafka_resp_err_t err = in_slices(made.kafka, *made.errors, [&](int ms) {
        return rd_kafka_metadata(made.kafka, 1, nullptr, &metadata, ms);
    });
    if (err == RD_KAFKA_RESP_ERR__INTR) return std::unexpected(KafkaError::kafka(kInterruptedText));
    if (err != RD_KAFKA_RESP_ERR_NO_ERROR)
        return std::unexpected(KafkaError::kafka(with_reason(err_text(err), *made.errors)));
    std::unique_ptr<KafkaClient> client(new KafkaClient(target, std::move(*handle)));
    for (int i = 0; i < metadata->topic_cnt; ++i) {
        const rd_kafka_metadata_topic& topic = metadata->topics[i];
        TopicListing listing{topic.topic, {}};
        for (int p = 0; p < topic.partition_cnt; ++p) listing.partitions.push_back(topic.partitions[p].id);
        std::sort(listing.partitions.begin(), listing.partitions.end());
        listing.partitions.erase(std::unique(listing.partitions.begin(), listing.partitions.end()), listing.partitions.end());
        client->topics_.push_back(std::move(listing));
    }
    rd_kafka_metadata_destroy(metadata);
    return client;
}

std::expected<std::vector<FetchedRecord>, std::string> KafkaClient::fetch_partition_records(
    std::string_view topic, std::int32_t partition, const RecordWindow& window) {
    // After a failure the next read starts on a client of its own: the old one may hold connections
    // that are dead and a back-off that has grown while the brokers were away.
    if (!handle_) {
        std::expected<std::unique_ptr<Handle>, KafkaError> handle = make_handle(target_);
        if (!handle) return std::unexpected(std::move(handle.error().text));
        handle_ = std::move(*handle);
    }
    std::expected<std::vector<FetchedRecord>, std::string> records;
    {
        LivePartition source(*handle_, std::string(topic), partition);
        records = read_partition(source, window);
    }
    if (!records) handle_.reset();
    return records;
}

}  // namespace tolvo::kafka
