#include "stores/dynamodb/target.h"

#include "core/target/display_target.h"
#include "net/http/endpoint.h"

namespace tolvo::dynamodb {

namespace {

// The rest of the first "&"-separated piece that begins with "endpoint=", taken as written.
std::optional<std::string_view> endpoint_option(std::string_view options) {
    std::size_t start = 0;
    while (start <= options.size()) {
        const std::size_t amp = options.find('&', start);
        const std::string_view piece = options.substr(start, amp == std::string_view::npos ? amp : amp - start);
        if (piece.starts_with("endpoint=")) return piece.substr(9);
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return std::nullopt;
}

}  // namespace

std::string DynamodbError::display() const {
    switch (kind) {
        case Kind::Request:
        case Kind::Endpoint: return "dynamodb: " + text;
        case Kind::Target: return "dynamodb target: " + display_target(text) + " (expected dynamodb://[REGION][?endpoint=URL])";
        case Kind::NoCredentials:
            return "dynamodb: no credentials in the chain (set AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY or "
                   "~/.aws/credentials)";
    }
    return "dynamodb: " + text;
}

std::expected<DynamodbTarget, DynamodbError> read_dynamodb_target(std::string_view target) {
    std::string_view rest;
    if (target.starts_with("dynamodb://")) rest = target.substr(11);
    else if (target.starts_with("dynamodb:")) rest = target.substr(9);
    else return std::unexpected(DynamodbError{DynamodbError::Kind::Target, std::string(target)});

    const std::size_t question = rest.find('?');
    const std::string_view region_text = rest.substr(0, question);
    const std::string_view options = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);

    DynamodbTarget out;
    out.region = aws::aws_region(region_text.empty() ? std::nullopt : std::optional<std::string_view>(region_text));
    if (const std::optional<std::string_view> endpoint = endpoint_option(options)) {
        std::string refusal;
        const std::optional<http::Endpoint> checked = http::read_endpoint(*endpoint, refusal);
        if (!checked) return std::unexpected(DynamodbError{DynamodbError::Kind::Endpoint, std::move(refusal)});
        out.endpoint = checked->base;
    } else {
        out.endpoint = "https://dynamodb." + out.region + ".amazonaws.com";
    }
    std::optional<aws::AwsCredentials> credentials = aws::aws_credentials();
    if (!credentials) return std::unexpected(DynamodbError{DynamodbError::Kind::NoCredentials, {}});
    out.credentials = std::move(*credentials);
    return out;
}

}  // namespace tolvo::dynamodb
