// The service an object-store adapter speaks to, with the credentials it
// signs with. Secrets live here only, for the adapter's lifetime; no message
// shows them.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "files/objstore/target.h"
#include "net/aws/credentials.h"

namespace tolvo::objstore {

struct GcsBackend {
    std::optional<std::string> token;     // the OAuth bearer token
    std::optional<std::string> endpoint;  // in place of the JSON API's host
};

struct S3Backend {
    std::string region;
    std::optional<aws::AwsCredentials> credentials;  // none sends unsigned requests
    std::optional<std::string> endpoint;             // path-style base URL
};

struct AzureBackend {
    std::string account;
    std::optional<std::string> sas;       // appended to every URL
    std::optional<std::string> key;       // the decoded account key
    std::optional<std::string> endpoint;  // path-style base URL
};

using Backend = std::variant<GcsBackend, S3Backend, AzureBackend>;

// The backend a parsed target asks for: its endpoint checked, its
// credentials read from the environment (and `gcloud` for a gs target
// that asks for authorisation).
std::expected<Backend, ObjstoreError> backend_for(const ObjstoreTarget& target);

}  // namespace tolvo::objstore
