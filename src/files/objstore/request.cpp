#include "files/objstore/request.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/codec/base_encoding.h"
#include "core/encoding/encoding.h"
#include "net/aws/sign.h"
#include "net/aws/signed_request.h"
#include "net/http/agent.h"
#include "net/http/http_date.h"

namespace tolvo::objstore {

namespace {

constexpr std::string_view kAzureVersion = "2020-10-02";

std::string lossy_utf8(std::string_view bytes) {
    return decode_with_encoding(bytes, utf8_encoding(), EncodingChoice::Default).text;
}

// Keys keep their slashes as path separators in S3 and Azure addresses.
std::string path_encode(std::string_view key) {
    std::string encoded = url_encode(key);
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded.compare(i, 3, "%2F") == 0) {
            out.push_back('/');
            i += 2;
        } else {
            out.push_back(encoded[i]);
        }
    }
    return out;
}

}  // namespace

std::string url_encode(std::string_view text) { return aws::aws_uri_encode(text, false); }

std::string gcs_root(const GcsBackend& backend) {
    return backend.endpoint.value_or("https://storage.googleapis.com");
}

std::string s3_root(const S3Backend& backend, std::string_view bucket) {
    if (backend.endpoint) return *backend.endpoint + "/" + std::string(bucket);
    if (backend.region == "us-east-1") return "https://" + std::string(bucket) + ".s3.amazonaws.com";
    return "https://" + std::string(bucket) + ".s3." + backend.region + ".amazonaws.com";
}

std::string azure_root(const AzureBackend& backend, std::string_view container) {
    if (backend.endpoint) return *backend.endpoint + "/" + backend.account + "/" + std::string(container);
    return "https://" + backend.account + ".blob.core.windows.net/" + std::string(container);
}

std::string object_url(const Bucket& bucket, std::string_view key) {
    if (const auto* gcs = std::get_if<GcsBackend>(&bucket.backend))
        return gcs_root(*gcs) + "/storage/v1/b/" + bucket.name + "/o/" + url_encode(key) + "?alt=media";
    if (const auto* s3 = std::get_if<S3Backend>(&bucket.backend))
        return s3_root(*s3, bucket.name) + "/" + path_encode(key);
    return azure_root(std::get<AzureBackend>(bucket.backend), bucket.name) + "/" + path_encode(key);
}

std::string append_sas(const Backend& backend, std::string url) {
    const auto* azure = std::get_if<AzureBackend>(&backend);
    if (azure == nullptr || !azure->sas) return url;
    url.push_back(url.find('?') == std::string::npos ? '?' : '&');
    url += *azure->sas;
    return url;
}

std::string shared_key_string_to_sign(std::string_view account, std::string_view url, std::string_view date) {
    std::string_view rest = url;
    if (rest.starts_with("https://")) rest.remove_prefix(8);
    else if (rest.starts_with("http://")) rest.remove_prefix(7);
    const std::size_t slash = rest.find('/');
    std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    std::string_view query;
    if (const std::size_t question = path.find('?'); question != std::string_view::npos) {
        query = path.substr(question + 1);
        path = path.substr(0, question);
    }
    // The path as sent, still encoded, as the service reads it: a key with a
    // blank or a non-ASCII letter would not verify decoded.
    std::string resource = "/" + std::string(account) + "/" + std::string(path);
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t amp = query.find('&', start);
        const std::string_view segment = query.substr(start, amp == std::string_view::npos ? amp : amp - start);
        if (!segment.empty()) {
            const std::size_t eq = segment.find('=');
            const std::string_view value = eq == std::string_view::npos ? std::string_view() : segment.substr(eq + 1);
            pairs.emplace_back(std::string(segment.substr(0, eq)), lossy_utf8(aws::percent_decode(value)));
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    std::stable_sort(pairs.begin(), pairs.end());
    for (const auto& [name, value] : pairs) resource += "\n" + name + ":" + value;
    return "GET" + std::string(12, '\n') + "x-ms-date:" + std::string(date) + "\nx-ms-version:" +
           std::string(kAzureVersion) + "\n" + resource;
}

std::string shared_key_authorization(std::string_view account, std::string_view key, std::string_view url,
                                     std::string_view date) {
    const auto mac = aws::hmac_sha256(key, shared_key_string_to_sign(account, url, date));
    return "SharedKey " + std::string(account) + ":" +
           base64_encode(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
}

std::expected<std::string, std::string> signed_get(const Bucket& bucket, std::string url, std::uint64_t body_limit) {
    http::HttpRequest request;
    request.body_limit = body_limit;
    request.shown_url = url;
    request.url = append_sas(bucket.backend, std::move(url));
    if (request.url == request.shown_url) request.shown_url.clear();

    if (const auto* gcs = std::get_if<GcsBackend>(&bucket.backend)) {
        if (gcs->token) request.headers.emplace_back("Authorization", "Bearer " + *gcs->token);
    } else if (const auto* s3 = std::get_if<S3Backend>(&bucket.backend)) {
        if (s3->credentials) {
            aws::SignRequest sign{"GET", request.url, s3->region, "s3", "", {}};
            request.headers = aws::signed_request(*s3->credentials, sign).headers;
        }
    } else if (const auto* azure = std::get_if<AzureBackend>(&bucket.backend); azure->key) {
        const std::optional<std::int64_t> now = http::unix_now();
        const std::optional<std::string> date = now ? http::rfc1123_date(*now) : std::nullopt;
        if (!date) return std::unexpected("clock before 1970");
        request.headers.emplace_back("x-ms-date", *date);
        request.headers.emplace_back("x-ms-version", std::string(kAzureVersion));
        request.headers.emplace_back("authorization",
                                     shared_key_authorization(azure->account, *azure->key, request.url, *date));
    }
    std::expected<http::HttpResponse, http::HttpFailure> response = http::http_agent().send(request);
    if (!response) return std::unexpected(std::move(response.error().message));
    return std::move(response->body);
}

}  // namespace tolvo::objstore
