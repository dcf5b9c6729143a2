// A Kafka cluster for the tests: librdkafka's mock cluster on 127.0.0.1, with the topics and
// records that a JSON file names produced into it. It prints the bootstrap address on its first
// line, "ready" once every record is in, and runs until its standard input closes. A line
// "fail API ERROR COUNT" on its standard input makes the next COUNT requests of that API key
// fail with that error code; "down BROKER" closes the connections of a broker and refuses new ones
// (-1: every broker), "up BROKER" lets it accept again, "rtt BROKER MS" delays its every answer.
// Each answers "ok".
//
//   {"brokers": 1, "topics": [{"name": "orders", "partitions": 2, "compression": "gzip",
//     "records": [{"partition": 0, "key": "k1", "value": "{}", "timestamp": 1700000000000,
//                  "headers": [["h", "a"], ["h", "b"]]}]}]}
//
// A key or value is a text, null (absent), or {"hex": "ff00"} for bytes.
#include <librdkafka/rdkafka.h>
#include <librdkafka/rdkafka_mock.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& what) {
    std::cerr << "kafka_mock: " << what << "\n";
    std::exit(1);
}

std::string bytes_of(const json& part) {
    if (part.is_string()) return part.get<std::string>();
    const std::string hex = part.at("hex").get<std::string>();
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

rd_kafka_t* make(rd_kafka_type_t type, const std::string& bootstrap, const std::string& compression) {
    char err[512];
    rd_kafka_conf_t* conf = rd_kafka_conf_new();
    if (!bootstrap.empty() && rd_kafka_conf_set(conf, "bootstrap.servers", bootstrap.c_str(), err, sizeof err))
        fail(err);
    if (!compression.empty() && rd_kafka_conf_set(conf, "compression.codec", compression.c_str(), err, sizeof err))
        fail(err);
    rd_kafka_conf_set(conf, "linger.ms", "50", err, sizeof err);
    rd_kafka_conf_set(conf, "log_level", "3", err, sizeof err);  // no notice that the holder has no brokers
    rd_kafka_t* rk = rd_kafka_new(type, conf, err, sizeof err);
    if (rk == nullptr) fail(err);
    return rk;
}

void produce(const std::string& bootstrap, const json& topic) {
    rd_kafka_t* producer = make(RD_KAFKA_PRODUCER, bootstrap, topic.value("compression", std::string()));
    const std::string name = topic.at("name").get<std::string>();
    for (const json& record : topic.value("records", json::array())) {
        std::string key, value;
        const bool has_key = record.contains("key") && !record["key"].is_null();
        const bool has_value = record.contains("value") && !record["value"].is_null();
        if (has_key) key = bytes_of(record["key"]);
        if (has_value) value = bytes_of(record["value"]);
        rd_kafka_headers_t* headers = rd_kafka_headers_new(4);
        for (const json& header : record.value("headers", json::array())) {
            const std::string hname = header.at(0).get<std::string>(), hvalue = bytes_of(header.at(1));
            rd_kafka_header_add(headers, hname.data(), static_cast<ssize_t>(hname.size()), hvalue.data(), hvalue.size());
        }
        const rd_kafka_resp_err_t err = rd_kafka_producev(
            producer, RD_KAFKA_V_TOPIC(name.c_str()), RD_KAFKA_V_PARTITION(record.value("partition", 0)),
            RD_KAFKA_V_MSGFLAGS(RD_KAFKA_MSG_F_COPY), RD_KAFKA_V_KEY(has_key ? key.data() : nullptr, key.size()),
            RD_KAFKA_V_VALUE(has_value ? value.data() : nullptr, value.size()),
            RD_KAFKA_V_TIMESTAMP(record.value("timestamp", std::int64_t{0})), RD_KAFKA_V_HEADERS(headers),
            RD_KAFKA_V_END);
        if (err) fail(rd_kafka_err2str(err));
    }
    if (rd_kafka_flush(producer, 30000) != RD_KAFKA_RESP_ERR_NO_ERROR) fail("records not delivered in 30 s");
    rd_kafka_destroy(producer);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) fail("usage: kafka_mock SPEC.json");
    std::ifstream in(argv[1]);
    const json spec = json::parse(in);
    rd_kafka_t* holder = make(RD_KAFKA_PRODUCER, "", "");
    rd_kafka_mock_cluster_t* cluster = rd_kafka_mock_cluster_new(holder, spec.value("brokers", 1));
    if (cluster == nullptr) fail("the mock cluster did not start");
    const std::string bootstrap = rd_kafka_mock_cluster_bootstraps(cluster);
    for (const json& topic : spec.at("topics")) {
        const std::string name = topic.at("name").get<std::string>();
        if (rd_kafka_mock_topic_create(cluster, name.c_str(), topic.value("partitions", 1), 1))
            fail("cannot create topic " + name);
    }
    for (const json& topic : spec.at("topics")) produce(bootstrap, topic);
    std::cout << bootstrap << "\nready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        int api = 0, error = 0, broker = 0, delay = 0;
        std::size_t count = 0;
        if (std::sscanf(line.c_str(), "down %d", &broker) == 1) {
            rd_kafka_mock_broker_set_down(cluster, broker);
        } else if (std::sscanf(line.c_str(), "rtt %d %d", &broker, &delay) == 2) {
            rd_kafka_mock_broker_set_rtt(cluster, broker, delay);
        } else if (std::sscanf(line.c_str(), "up %d", &broker) == 1) {
            rd_kafka_mock_broker_set_up(cluster, broker);
        } else if (std::sscanf(line.c_str(), "fail %d %d %zu", &api, &error, &count) == 3) {
            std::vector<rd_kafka_resp_err_t> errors(count, static_cast<rd_kafka_resp_err_t>(error));
            rd_kafka_mock_push_request_errors_array(cluster, static_cast<std::int16_t>(api), count, errors.data());
        }
        std::cout << "ok" << std::endl;
    }
    rd_kafka_mock_cluster_destroy(cluster);
    rd_kafka_destroy(holder);
    return 0;
}
