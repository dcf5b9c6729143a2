// The addresses of buckets and objects, and the one routine through which
// every request of the object-store adapter is sent and authorised: a
// bearer token (GCS), Signature Version 4 (S3) or Shared Key (Azure).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "files/objstore/backend.h"

namespace tolvo::objstore {

struct Bucket {
    std::string name;  // the bucket, or the Azure container
    Backend backend;
};

// A–Z, a–z, 0–9 and "-._~" kept, every other byte (the slash too) as "%XX".
std::string url_encode(std::string_view text);

// The JSON API base of GCS (the endpoint, else the service's host).
std::string gcs_root(const GcsBackend& backend);
// The bucket's base URL: path-style under an endpoint, else virtual-hosted.
std::string s3_root(const S3Backend& backend, std::string_view bucket);
std::string azure_root(const AzureBackend& backend, std::string_view container);
// The object's download URL (before any SAS).
std::string object_url(const Bucket& bucket, std::string_view key);

// The URL with the shared access signature added, when the backend holds one.
std::string append_sas(const Backend& backend, std::string url);

// One GET of the URL (the SAS added here, and left out of failure texts);
// the body, at most `body_limit` bytes, or the failure text.
std::expected<std::string, std::string> signed_get(const Bucket& bucket, std::string url, std::uint64_t body_limit);

// The Shared Key string to sign of a GET of that URL at that date, and the
// "authorization" value it gives.
std::string shared_key_string_to_sign(std::string_view account, std::string_view url, std::string_view date);
std::string shared_key_authorization(std::string_view account, std::string_view key, std::string_view url,
                                     std::string_view date);

}  // namespace tolvo::objstore
