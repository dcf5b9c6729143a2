#include "logs/cloudwatch/target.h"

#include "core/target/display_target.h"
#include "logs/options.h"
#include "net/http/endpoint.h"

namespace tolvo::cwlogs {

namespace {

constexpr std::string_view kUnbounded = ": unbounded \u2014 a busy group holds more events than you want to snapshot";

CwlError refused(std::string text) { return {CwlError::Kind::Target, std::move(text)}; }

}  // namespace

std::string CwlError::display() const {
    if (kind == Kind::Cloudwatch) return "cloudwatch: " + text;
    return "cwlogs target: " + text +
           " (expected cwl:[GROUP]?since=1h&filter=\u2026&limit=N; a mount must be bounded \u2014 give it since= "
           "and/or limit=)";
}

std::expected<CwlTarget, CwlError> read_cwl_target(std::string_view target, std::int64_t now_seconds) {
    std::string_view rest;
    if (target.starts_with("cwl:")) rest = target.substr(4);
    else if (target.starts_with("cloudwatch:")) rest = target.substr(11);
    else return std::unexpected(refused(display_target(target)));
    while (rest.starts_with("//")) rest.remove_prefix(2);
    const std::size_t question = rest.find('?');
    if (question == std::string_view::npos) return std::unexpected(refused(display_target(target) + std::string(kUnbounded)));
    const std::string_view options = rest.substr(question + 1);

    CwlTarget out;
    if (question > 0) out.group = std::string(rest.substr(0, question));
    if (const std::optional<std::string> since = logs::target_option(options, "since")) {
        if (const std::optional<std::int64_t> back = logs::parse_duration_millis(*since))
            out.since_ms = now_seconds * 1000 - *back;
        else if (const std::optional<std::int64_t> at = logs::instant_millis(*since))
            out.since_ms = *at;
        else
            return std::unexpected(refused(logs::since_refusal(*since)));
    }
    if (const std::optional<std::string> until = logs::target_option(options, "until")) {
        out.until_ms = logs::instant_millis(*until);
        if (!out.until_ms) return std::unexpected(refused(logs::until_refusal(*until)));
    }
    if (const std::optional<std::string> limit = logs::target_option(options, "limit")) {
        out.limit = logs::parse_limit(*limit);
        if (!out.limit) return std::unexpected(refused(logs::limit_refusal(*limit)));
    }
    if (!out.since_ms && !out.limit) return std::unexpected(refused(display_target(target) + std::string(kUnbounded)));
    out.filter = logs::target_option(options, "filter");

    std::optional<aws::AwsCredentials> credentials = aws::aws_credentials();
    if (!credentials)
        return std::unexpected(CwlError::cloudwatch("no AWS credentials (env AWS_ACCESS_KEY_ID/\u2026 or ~/.aws/credentials)"));
    out.credentials = std::move(*credentials);
    const std::optional<std::string> region = logs::target_option(options, "region");
    out.region = aws::aws_region(region ? std::optional<std::string_view>(*region) : std::nullopt);
    if (const std::optional<std::string> endpoint = logs::target_option(options, "endpoint")) {
        std::string refusal;
        const std::optional<http::Endpoint> checked = http::read_endpoint(*endpoint, refusal);
        if (!checked) return std::unexpected(CwlError::cloudwatch(std::move(refusal)));
        out.endpoint = checked->base;
    } else {
        out.endpoint = "https://logs." + out.region + ".amazonaws.com/";
    }
    return out;
}

}  // namespace tolvo::cwlogs
