#include "graph/memgraph/bolt/client.h"

#include "net/http/agent.h"

#include <optional>

namespace tolvo::bolt {

namespace {

constexpr std::uint16_t kBoltPort = 7687;

std::optional<std::uint16_t> read_port(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    std::uint32_t port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

// The host and port of HOST:PORT or [IPV6][:PORT].
std::optional<net::StreamOptions> read_address(std::string_view address) {
    net::StreamOptions out;
    std::string_view port_text;
    if (address.starts_with('[')) {
        const std::size_t close = address.find(']');
        if (close == std::string_view::npos || close == 1) return std::nullopt;
        out.host = std::string(address.substr(1, close - 1));
        const std::string_view rest = address.substr(close + 1);
        if (rest.empty()) {
            out.port = kBoltPort;
            return out;
        }
        if (!rest.starts_with(':')) return std::nullopt;
        port_text = rest.substr(1);
    } else {
        const std::size_t colon = address.find(':');
        if (colon == 0 || colon == std::string_view::npos || address.find(':', colon + 1) != std::string_view::npos)
            return std::nullopt;
        out.host = std::string(address.substr(0, colon));
        port_text = address.substr(colon + 1);
    }
    const std::optional<std::uint16_t> port = read_port(port_text);
    if (!port) return std::nullopt;
    out.port = *port;
    return out;
}

}  // namespace

BoltClient::BoltClient(BoltConfig config, net::StreamOptions stream)
    : config_(std::move(config)), stream_(std::move(stream)) {}

std::expected<BoltClient, BoltError> BoltClient::make(BoltConfig config) {
    std::optional<net::StreamOptions> stream = read_address(config.address);
    if (!stream)
        return std::unexpected(BoltError{BoltError::Kind::Setup,
                                         "the address " + config.address + " is not HOST:PORT with a port from 1 to 65535"});
    stream->tls = config.tls;
    stream->idle_seconds = config.idle_seconds;
    stream->deadline_seconds = http::request_deadline_seconds(config.idle_seconds);
    return BoltClient(std::move(config), std::move(*stream));
}

BoltClient::~BoltClient() {
    for (BoltConnection& connection : idle_) connection.close();
}

std::expected<QueryResult, BoltError> BoltClient::execute(std::string_view query, const PackValue& parameters) {
    const bool pooled = !idle_.empty();
    std::optional<BoltConnection> connection;
    if (pooled) {
        connection.emplace(std::move(idle_.back()));
        idle_.pop_back();
    } else {
        std::expected<BoltConnection, BoltError> opened = BoltConnection::open(stream_, config_.address, config_.login);
        if (!opened) return std::unexpected(std::move(opened.error()));
        connection.emplace(std::move(*opened));
    }
    std::expected<QueryResult, BoltError> result = connection->run(query, parameters, config_.database, config_.fetch_size);
    if (!result && pooled && result.error().before_answer) {
        std::expected<BoltConnection, BoltError> opened = BoltConnection::open(stream_, config_.address, config_.login);
        if (!opened) return std::unexpected(std::move(opened.error()));
        connection.emplace(std::move(*opened));
        result = connection->run(query, parameters, config_.database, config_.fetch_size);
    }
    if (connection->usable() && idle_.size() < config_.max_connections) idle_.push_back(std::move(*connection));
    else connection->close();
    return result;
}

}  // namespace tolvo::bolt
