// What a dynamodb: target names: a region, the endpoint every request goes
// to, and the credentials that sign them.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "net/aws/credentials.h"

namespace tolvo::dynamodb {

struct DynamodbError {
    enum class Kind : std::uint8_t { Request, Target, NoCredentials, Endpoint };
    Kind kind = Kind::Request;
    // Request: the failure, beginning with the operation; Target: the target
    // (shown masked); Endpoint: why the endpoint is refused.
    std::string text;

    static DynamodbError request(std::string text) { return {Kind::Request, std::move(text)}; }
    std::string display() const;
};

struct DynamodbTarget {
    std::string region;
    std::string endpoint;  // without trailing "/"
    aws::AwsCredentials credentials;
};

// "dynamodb:" or "dynamodb://", a region (empty: the region chain's) and the
// option endpoint=; then the credentials of the chain. An endpoint must be
// https, or plain http to this machine: the requests carry signed headers.
std::expected<DynamodbTarget, DynamodbError> read_dynamodb_target(std::string_view target);

}  // namespace tolvo::dynamodb
