#include "net/aws/sign.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>

#include "core/codec/base_encoding.h"
#include "core/codec/digest.h"
#include "core/text/white_space.h"
#include "core/time/instant.h"
#include "unicode/case.h"

namespace tolvo::aws {

namespace {

std::string_view as_text(const std::array<std::uint8_t, 32>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void append_two(std::string& out, std::uint32_t n) {
    out.push_back(static_cast<char>('0' + n / 10 % 10));
    out.push_back(static_cast<char>('0' + n % 10));
}

// "20240131T235959Z".
std::string request_time(std::int64_t unix_seconds) {
    const CivilDateTime t = civil_from_secs(unix_seconds);
    std::string out = std::to_string(t.year);
    append_two(out, t.month);
    append_two(out, t.day);
    out.push_back('T');
    append_two(out, t.hour);
    append_two(out, t.minute);
    append_two(out, t.second);
    out.push_back('Z');
    return out;
}

std::string canonical_query(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t amp = query.find('&', start);
        const std::string_view part = query.substr(start, amp == std::string_view::npos ? amp : amp - start);
        if (!part.empty()) {
            const std::size_t eq = part.find('=');
            const std::string_view name = part.substr(0, eq);
            const std::string_view value = eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1);
            pairs.emplace_back(aws_uri_encode(percent_decode(name), false), aws_uri_encode(percent_decode(value), false));
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    std::stable_sort(pairs.begin(), pairs.end());
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) out.push_back('&');
        out += name;
        out.push_back('=');
        out += value;
    }
    return out;
}

}  // namespace

std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::string_view message) {
    std::array<std::uint8_t, 32> out{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), out.data(), &length);
    return out;
}

std::string aws_uri_encode(std::string_view bytes, bool keep_slashes) {
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved || (keep_slashes && c == '/')) {
            out.push_back(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_digit(text[i + 1]);
            const int low = hex_digit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

SignedHeaders sign_v4(const AwsCredentials& credentials, const SignRequest& request) {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t seconds = std::chrono::floor<std::chrono::seconds>(since).count();
    return sign_v4_at(credentials, request, std::max<std::int64_t>(seconds, 0));
}

SignedHeaders sign_v4_at(const AwsCredentials& credentials, const SignRequest& request, std::int64_t unix_seconds) {
    const std::string time = request_time(unix_seconds);
    const std::string date = time.substr(0, 8);

    std::string_view rest = request.url;
    if (rest.starts_with("https://")) rest.remove_prefix(8);
    else if (rest.starts_with("http://")) rest.remove_prefix(7);
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    std::string_view query;
    if (const std::size_t question = path.find('?'); question != std::string_view::npos) {
        query = path.substr(question + 1);
        path = path.substr(0, question);
    }
    const std::string uri = path.empty() ? "/" : "/" + aws_uri_encode(percent_decode(path), true);
    const std::string payload_hash = sha256_hex(request.body);

    SignedHeaders headers{{"host", std::string(host)},
                          {"x-amz-content-sha256", payload_hash},
                          {"x-amz-date", time}};
    if (credentials.session_token) headers.emplace_back("x-amz-security-token", *credentials.session_token);
    for (const auto& [name, value] : request.extra_headers) headers.emplace_back(lower_text(name), value);
    std::stable_sort(headers.begin(), headers.end());

    std::string canonical_headers;
    std::string signed_names;
    for (const auto& [name, value] : headers) {
        canonical_headers += name;
        canonical_headers.push_back(':');
        canonical_headers += trim_white_space(value);
        canonical_headers.push_back('\n');
        if (!signed_names.empty()) signed_names.push_back(';');
        signed_names += name;
    }
    const std::string canonical_request = std::string(request.method) + "\n" + uri + "\n" + canonical_query(query) +
                                          "\n" + canonical_headers + "\n" + signed_names + "\n" + payload_hash;
    const std::string scope =
        date + "/" + std::string(request.region) + "/" + std::string(request.service) + "/aws4_request";
    const std::string to_sign = "AWS4-HMAC-SHA256\n" + time + "\n" + scope + "\n" + sha256_hex(canonical_request);

    const auto k1 = hmac_sha256("AWS4" + credentials.secret_access_key, date);
    const auto k2 = hmac_sha256(as_text(k1), request.region);
    const auto k3 = hmac_sha256(as_text(k2), request.service);
    const auto k4 = hmac_sha256(as_text(k3), "aws4_request");
    const std::string signature = hex_encode(as_text(hmac_sha256(as_text(k4), to_sign)));

    headers.emplace_back("authorization", "AWS4-HMAC-SHA256 Credential=" + credentials.access_key_id + "/" + scope +
                                              ", SignedHeaders=" + signed_names + ", Signature=" + signature);
    return headers;
}

}  // namespace tolvo::aws
