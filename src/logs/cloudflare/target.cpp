#include <algorithm>
#include <cstdio>

#include "core/target/display_target.h"
#include "core/time/instant.h"
#include "core/url/url_parts.h"
#include "logs/cloudflare/cloudflare.h"
#include "logs/options.h"
#include "logs/service.h"
#include "net/http/secret.h"

namespace tolvo::cflogs {

namespace {

constexpr std::string_view kNoSince = ": no since= \u2014 the edge keeps a rolling window, name the slice you want";
constexpr std::string_view kApi = "https://api.cloudflare.com";
constexpr std::string_view kFields =
    "RayID,EdgeStartTimestamp,ClientRequestMethod,ClientRequestHost,ClientRequestURI,EdgeResponseStatus,"
    "OriginResponseStatus,OriginResponseTime,ClientIP,CacheCacheStatus";
// The edge's logs of the last minute are not all in yet.
constexpr std::int64_t kSettleSeconds = 65;

CflError refused(std::string text) { return {CflError::Kind::Target, std::move(text)}; }

std::string utc_text(std::int64_t secs) {
    const CivilDateTime civil = civil_from_secs(secs);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(civil.year),
                  static_cast<unsigned>(civil.month), static_cast<unsigned>(civil.day),
                  static_cast<unsigned>(civil.hour), static_cast<unsigned>(civil.minute),
                  static_cast<unsigned>(civil.second));
    return text;
}

// A list of names as one query value: each name percent-encoded, the
// commas between them kept.
std::string query_list(std::string_view names) {
    std::string out;
    for (const char c : names) {
        if (c == ',') out += ',';
        else url::append_percent_encoded(out, static_cast<unsigned char>(c), url::EncodeSet::Component);
    }
    return out;
}

}  // namespace

std::string CflError::display() const {
    if (kind == Kind::Cloudflare) return "cloudflare logs: " + text;
    return "cflogs target: " + text +
           " (expected cfl:ZONE_ID?since=1h&limit=N; Logpull wants a time range \u2014 since= is mandatory)";
}

std::expected<CflRequest, CflError> read_cfl_target(std::string_view target, std::int64_t now_seconds) {
    const std::string shown = display_target(target);
    const std::optional<std::string_view> rest = logs::target_rest(target, {"cfl:", "cflogs:"});
    if (!rest || rest->empty() || rest->front() == '?') return std::unexpected(refused(shown));
    const std::size_t question = rest->find('?');
    if (question == std::string_view::npos) return std::unexpected(refused(shown + std::string(kNoSince)));
    const std::string_view options = rest->substr(question + 1);
    CflRequest out;
    out.zone = std::string(rest->substr(0, question));
    const std::expected<std::string, std::string> segment = logs::path_segment(out.zone);
    if (!segment) return std::unexpected(refused(segment.error()));

    const std::optional<std::string> since = logs::target_option(options, "since");
    if (!since) return std::unexpected(refused(shown + std::string(kNoSince)));
    std::int64_t start = 0;
    if (const std::optional<std::int64_t> back = logs::parse_duration_secs(*since)) start = now_seconds - *back;
    else if (const std::optional<Instant> at = parse_iso_instant(*since)) start = at->secs;
    else return std::unexpected(refused(logs::since_refusal(*since)));
    std::int64_t end = now_seconds - kSettleSeconds;
    if (const std::optional<std::string> until = logs::target_option(options, "until")) {
        const std::optional<Instant> at = parse_iso_instant(*until);
        if (!at) return std::unexpected(refused(logs::until_refusal(*until)));
        end = std::min(end, at->secs);
    }
    std::optional<std::uint64_t> limit;
    if (const std::optional<std::string> text = logs::target_option(options, "limit")) {
        limit = logs::parse_limit(*text);
        if (!limit) return std::unexpected(refused(logs::limit_refusal(*text)));
    }
    const std::string fields = query_list(logs::target_option(options, "fields").value_or(std::string(kFields)));

    std::expected<std::optional<std::string>, std::string> token = http::environment_secret("CLOUDFLARE_API_TOKEN");
    if (!token) return std::unexpected(CflError{CflError::Kind::Cloudflare, std::move(token.error())});
    if (!*token) return std::unexpected(CflError{CflError::Kind::Cloudflare, "no $CLOUDFLARE_API_TOKEN in the environment"});
    out.token = std::move(**token);
    std::expected<std::string, std::string> base = logs::credential_base(logs::target_option(options, "endpoint"), kApi);
    if (!base) return std::unexpected(CflError{CflError::Kind::Cloudflare, std::move(base.error())});
    out.url = *base + "/client/v4/zones/" + *segment + "/logs/received?start=" + utc_text(start) +
              "&end=" + utc_text(end) + "&timestamps=rfc3339&fields=" + fields;
    if (limit) out.url += "&count=" + std::to_string(*limit);
    return out;
}

}  // namespace tolvo::cflogs
