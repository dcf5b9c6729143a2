// Where requests to Amazon Web Services find their credentials and region:
// the environment, else the shared credentials and config files under HOME.
// Every call reads them afresh; nothing is kept.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::aws {

struct AwsCredentials {
    std::string access_key_id;
    std::string secret_access_key;
    std::optional<std::string> session_token;
};

// AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY (with AWS_SESSION_TOKEN), else
// the section of the profile AWS_PROFILE names ("default" when unset) in
// HOME/.aws/credentials; none when neither gives both keys.
std::optional<AwsCredentials> aws_credentials();

// The explicit region unchanged, else AWS_REGION, else AWS_DEFAULT_REGION,
// else the profile's region in HOME/.aws/config, else "us-east-1".
std::string aws_region(std::optional<std::string_view> explicit_region);

// The pairs of one section of an INI text: keys trimmed and lower-cased,
// values trimmed, a later pair replacing an earlier one; none when the
// section is absent or holds no pair. Section names match exactly.
std::optional<std::map<std::string, std::string>> parse_ini_sections(std::string_view text,
                                                                     std::string_view section);

}  // namespace tolvo::aws
