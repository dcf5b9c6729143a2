// One request to an AWS service as the HTTP agent sends it: the method, URL
// and body that were signed, and every header the signer gave but "host",
// which the client writes itself from the same URL.
#pragma once

#include <cstdint>

#include "net/aws/sign.h"
#include "net/http/agent.h"

namespace tolvo::aws {

// Signed at the system clock's current second.
http::HttpRequest signed_request(const AwsCredentials& credentials, const SignRequest& request);
// Signed at a given second since 1970.
http::HttpRequest signed_request_at(const AwsCredentials& credentials, const SignRequest& request,
                                    std::int64_t unix_seconds);

}  // namespace tolvo::aws
