#include "graph/neptune/target.h"

#include "core/target/display_target.h"
#include "net/http/endpoint.h"

namespace tolvo::neptune {

namespace {

std::string_view without_trailing_slashes(std::string_view text) {
    while (text.ends_with('/')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string NeptuneError::display() const {
    switch (kind) {
        case Kind::Message: return "neptune: " + text;
        case Kind::Target:
            return "neptune target: " + display_target(text) + " (expected neptune://HOST[:8182][?region=\u2026&key=PROP])";
        case Kind::NoCredentials:
            return "neptune: no credentials in the chain (set AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY or "
                   "~/.aws/credentials)";
    }
    return "neptune: " + text;
}

std::optional<std::string_view> query_option(std::string_view options, std::string_view name) {
    std::size_t start = 0;
    while (start <= options.size()) {
        const std::size_t amp = options.find('&', start);
        const std::string_view piece = options.substr(start, amp == std::string_view::npos ? amp : amp - start);
        if (piece.size() > name.size() && piece.starts_with(name) && piece[name.size()] == '=')
            return piece.substr(name.size() + 1);
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return std::nullopt;
}

std::expected<NeptuneTarget, NeptuneError> read_neptune_target(std::string_view target) {
    const NeptuneError refused{NeptuneError::Kind::Target, std::string(target)};
    if (!target.starts_with("neptune://")) return std::unexpected(refused);
    const std::string_view rest = target.substr(10);
    const std::size_t question = rest.find('?');
    const std::string_view host = without_trailing_slashes(rest.substr(0, question));
    const std::string_view options = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);

    std::string base;
    if (const std::optional<std::string_view> endpoint = query_option(options, "endpoint")) {
        base = std::string(without_trailing_slashes(*endpoint));
    } else {
        if (host.empty()) return std::unexpected(refused);
        base = "https://" + std::string(host) + (host.find(':') == std::string_view::npos ? ":8182" : "");
    }
    std::string refusal;
    const std::optional<http::Endpoint> checked = http::read_endpoint(base, refusal);
    if (!checked) return std::unexpected(NeptuneError::message(std::move(refusal)));

    NeptuneTarget out;
    out.endpoint = checked->base;
    out.region = aws::aws_region(query_option(options, "region"));
    std::optional<aws::AwsCredentials> credentials = aws::aws_credentials();
    if (!credentials) return std::unexpected(NeptuneError{NeptuneError::Kind::NoCredentials, {}});
    out.credentials = std::move(*credentials);
    if (const std::optional<std::string_view> keys = query_option(options, "key")) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = keys->find(',', start);
            out.keys.emplace_back(keys->substr(start, comma == std::string_view::npos ? comma : comma - start));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    }
    return out;
}

}  // namespace tolvo::neptune
