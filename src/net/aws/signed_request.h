// One request to an AWS service as the HTTP agent sends it: the method, URL
// and body that were signed, and every header the signer gave but "host",
// which the client writes itself from the same URL.
#pragma once

#include <cstdint>
#include <optional>

#include "net/aws/sign.h"
#include "net/http/agent.h"

namespace tolvo::aws {

// Signed at that second since 1970; none signs at the system clock's.
http::HttpRequest signed_request(const AwsCredentials& credentials, const SignRequest& request,
                                 std::optional<std::int64_t> unix_seconds = std::nullopt);

}  // namespace tolvo::aws
