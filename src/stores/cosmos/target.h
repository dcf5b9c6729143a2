// What a cosmos:// target names: one database of an account, the base URL
// its requests go to, and the account's master key that signs them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::cosmos {

struct CosmosError {
    enum class Kind : std::uint8_t { Request, Target, MissingKey, Endpoint };
    Kind kind = Kind::Request;
    // Request: the failure, beginning with the verb and path; Target: the
    // target (shown masked); Endpoint: why the endpoint is refused.
    std::string text;

    static CosmosError request(std::string text) { return {Kind::Request, std::move(text)}; }
    std::string display() const;
};

struct CosmosTarget {
    std::string key;       // the master key's bytes, decoded from base64
    std::string endpoint;  // without trailing "/"
    std::string database;
};

// The account's own address on the service's documents domain.
inline constexpr std::string_view kDocumentsDomain = "documents.azure.com";

// "cosmos://ACCOUNT/DATABASE" and the option endpoint=, then the key from
// AZURE_COSMOS_KEY. An endpoint must be https, or plain http to this
// machine: a signed token is good for any host that receives it.
std::expected<CosmosTarget, CosmosError> read_cosmos_target(std::string_view target);

// The key AZURE_COSMOS_KEY holds (white space around it ignored), decoded;
// none when unset, not UTF-8, empty or not base64.
std::optional<std::string> master_key_from(const char* value);

}  // namespace tolvo::cosmos
