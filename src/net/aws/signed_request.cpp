#include "net/aws/signed_request.h"

namespace tolvo::aws {

http::HttpRequest signed_request(const AwsCredentials& credentials, const SignRequest& request,
                                 std::optional<std::int64_t> unix_seconds) {
    SignedHeaders headers =
        unix_seconds ? sign_v4_at(credentials, request, *unix_seconds) : sign_v4(credentials, request);
    http::HttpRequest out;
    out.method = std::string(request.method);
    out.url = std::string(request.url);
    out.body = std::string(request.body);
    for (auto& [name, value] : headers)
        if (name != "host") out.headers.emplace_back(std::move(name), std::move(value));
    return out;
}

}  // namespace tolvo::aws
