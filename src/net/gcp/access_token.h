// The bearer token of Google's REST services: TOLVO_GCP_TOKEN when it holds
// more than white space, else what `gcloud auth print-access-token` prints.
// Fetched anew on every call; never kept or written anywhere.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::gcp {

// The program asked for the token: TOLVO_GCLOUD when set and not empty, else
// `gcloud` on PATH.
std::string gcloud_program();

// The token, trimmed of white space, or why there is none: a token holding a
// control character (named by TOLVO_GCP_TOKEN or gcloud, never shown);
// "running gcloud: "
// and the system's account of a program that could not start, or "gcloud
// auth print-access-token failed: " and its standard error. An account (the
// target's, possibly empty) is passed after "--", so that no value can be
// read as an option of gcloud.
std::expected<std::string, std::string> gcp_access_token(std::optional<std::string_view> account);

}  // namespace tolvo::gcp
