// What a cwl: target names: one log group or every group, the window of
// events to read (since=, until=, limit=, filter=) and where and as whom the
// requests go.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "net/aws/credentials.h"

namespace tolvo::cwlogs {

struct CwlError {
    enum class Kind : std::uint8_t { Target, Cloudwatch };
    Kind kind = Kind::Target;
    std::string text;

    static CwlError cloudwatch(std::string text) { return {Kind::Cloudwatch, std::move(text)}; }
    std::string display() const;
};

struct CwlTarget {
    std::optional<std::string> group;  // as written; none for every group
    std::optional<std::int64_t> since_ms;
    std::optional<std::int64_t> until_ms;
    std::optional<std::uint64_t> limit;
    std::optional<std::string> filter;
    std::string region;
    std::string endpoint;
    aws::AwsCredentials credentials;
};

// "cwl:" or "cloudwatch:", the group, "?" and the options, read at the given
// second (a since= duration counts back from it); then the credentials and
// the region of the chain. A target must be bounded by since= or limit=; an
// endpoint= must be https, or plain http to this machine.
std::expected<CwlTarget, CwlError> read_cwl_target(std::string_view target, std::int64_t now_seconds);

}  // namespace tolvo::cwlogs
