// AWS Signature Version 4: the headers that sign one HTTP request for one
// service and region. The caller sends every returned header but "host"
// (its client derives Host from the same URL) and exactly the signed body.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/aws/credentials.h"

namespace tolvo::aws {

using SignedHeaders = std::vector<std::pair<std::string, std::string>>;

struct SignRequest {
    std::string_view method;
    std::string_view url;  // the full URL as it is sent
    std::string_view region;
    std::string_view service;
    std::string_view body;
    SignedHeaders extra_headers;  // signed and returned too, names lower-cased
};

// Signs at the current system time (a clock before 1970 signs as 1970).
SignedHeaders sign_v4(const AwsCredentials& credentials, const SignRequest& request);
// Signs at a given second since 1970.
SignedHeaders sign_v4_at(const AwsCredentials& credentials, const SignRequest& request, std::int64_t unix_seconds);

// RFC 2104 HMAC over SHA-256.
std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::string_view message);

// Letters, digits and "-._~" kept ("/" too when `keep_slashes`); every other
// byte as "%" and two upper-case hexadecimal digits.
std::string aws_uri_encode(std::string_view bytes, bool keep_slashes);

// "%" and two hexadecimal digits (either case) as the byte they name; every
// other byte, "+" and a "%" without two digits after it included, unchanged.
std::string percent_decode(std::string_view text);

}  // namespace tolvo::aws
