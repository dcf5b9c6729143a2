#include "files/objstore/backend.h"

#include <cstdlib>

#include "core/codec/base_encoding.h"
#include "core/text/white_space.h"
#include "net/gcp/access_token.h"
#include "net/http/endpoint.h"

namespace tolvo::objstore {

namespace {

std::optional<std::string> filled_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    const std::string_view trimmed = trim_white_space(value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// An e-mail address as `gcloud` names accounts; refusing a leading "-"
// keeps the value from being read as an option.
bool is_account_address(std::string_view account) {
    const std::size_t at = account.find('@');
    if (account.empty() || account.front() == '-' || at == 0 || at == std::string_view::npos ||
        at + 1 >= account.size() || account.find('@', at + 1) != std::string_view::npos)
        return false;
    for (const char c : account)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return true;
}

std::expected<std::optional<std::string>, ObjstoreError> endpoint_option(const ObjstoreTarget& target) {
    const std::optional<std::string_view> text = target_option(target.query, "endpoint");
    if (!text) return std::nullopt;
    std::string refusal;
    std::optional<http::Endpoint> endpoint = http::read_endpoint(*text, refusal);
    if (!endpoint) return std::unexpected(ObjstoreError::message(refusal));
    return std::move(endpoint->base);
}

bool is_region_name(std::string_view region) {
    if (region.empty() || region.size() > 32) return false;
    for (const char c : region)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

}  // namespace

std::expected<Backend, ObjstoreError> backend_for(const ObjstoreTarget& target) {
    std::expected<std::optional<std::string>, ObjstoreError> endpoint = endpoint_option(target);
    if (!endpoint) return std::unexpected(std::move(endpoint.error()));
    // Credentials found in the environment go to a host the target names
    // only when the target asks for that.
    const bool ambient = !*endpoint || has_option(target.query, "auth");
    switch (target.service) {
        case Service::Gcs: {
            GcsBackend gcs;
            gcs.endpoint = std::move(*endpoint);
            const std::optional<std::string_view> account = target_option(target.query, "account");
            if (account && !is_account_address(*account))
                return std::unexpected(ObjstoreError::message(
                    "the account option must be an e-mail address, such as name@example.com"));
            // Without a token the listing goes on unauthorised.
            if (has_option(target.query, "auth") || account)
                if (std::expected<std::string, std::string> token = gcp::gcp_access_token(account)) gcs.token = *token;
            return gcs;
        }
        case Service::S3: {
            S3Backend s3;
            s3.region = aws::aws_region(target_option(target.query, "region"));
            if (!*endpoint && !is_region_name(s3.region))
                return std::unexpected(ObjstoreError::message("the region " + s3.region +
                                                              " is not a region name (such as eu-west-1)"));
            if (!has_option(target.query, "anon") && ambient) s3.credentials = aws::aws_credentials();
            s3.endpoint = std::move(*endpoint);
            return s3;
        }
        case Service::Azure: {
            AzureBackend azure;
            azure.account = target.account;
            azure.sas = sas_option(target.query);
            if (ambient)
                if (std::optional<std::string> key = filled_env("AZURE_STORAGE_KEY")) azure.key = base64_decode(*key);
            azure.endpoint = std::move(*endpoint);
            return azure;
        }
    }
    return std::unexpected(ObjstoreError::message("unknown service"));
}

}  // namespace tolvo::objstore
