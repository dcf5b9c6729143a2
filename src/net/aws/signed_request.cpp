#include "net/aws/signed_request.h"

namespace tolvo::aws {

namespace {

http::HttpRequest with_headers(const SignRequest& request, SignedHeaders headers) {
    http::HttpRequest out;
    out.method = std::string(request.method);
    out.url = std::string(request.url);
    out.body = std::string(request.body);
    for (auto& [name, value] : headers)
        if (name != "host") out.headers.emplace_back(std::move(name), std::move(value));
    return out;
}

}  // namespace

http::HttpRequest signed_request(const AwsCredentials& credentials, const SignRequest& request) {
    return with_headers(request, sign_v4(credentials, request));
}

http::HttpRequest signed_request_at(const AwsCredentials& credentials, const SignRequest& request,
                                    std::int64_t unix_seconds) {
    return with_headers(request, sign_v4_at(credentials, request, unix_seconds));
}

}  // namespace tolvo::aws
