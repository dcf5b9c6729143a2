// What a neptune:// target names: the database's base address, the signing
// region, the credentials and the key properties that name nodes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/aws/credentials.h"

namespace tolvo::neptune {

struct NeptuneError {
    enum class Kind : std::uint8_t { Message, Target, NoCredentials };
    Kind kind = Kind::Message;
    std::string text;  // Message: the failure; Target: the target (shown masked)
    bool timed_out = false;  // Message: the server kept a request past its limit

    static NeptuneError message(std::string text) { return {Kind::Message, std::move(text)}; }
    std::string display() const;
};

struct NeptuneTarget {
    std::string endpoint;  // scheme, host and port, without trailing "/"
    std::string region;
    std::vector<std::string> keys;
    aws::AwsCredentials credentials;
};

// The value of the first "&"-separated piece that begins with the name and
// "=", byte for byte.
std::optional<std::string_view> query_option(std::string_view options, std::string_view name);

// "neptune://HOST[:PORT]" (https, port 8182 when none is named) or the option
// endpoint=, which must be https or plain http to this machine: every request
// carries signed headers. Then the region and the credentials of the chain.
std::expected<NeptuneTarget, NeptuneError> read_neptune_target(std::string_view target);

}  // namespace tolvo::neptune
