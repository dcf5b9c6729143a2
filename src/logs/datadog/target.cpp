#include <cstdlib>

#include "core/encoding/encoding.h"
#include "core/target/display_target.h"
#include "core/text/white_space.h"
#include "core/time/instant.h"
#include "logs/datadog/datadog.h"
#include "logs/options.h"
#include "logs/service.h"
#include "net/http/secret.h"

namespace tolvo::ddlogs {

namespace {

constexpr std::string_view kUnbounded = ": unbounded \u2014 an org's indexes hold more logs than you want to snapshot";
constexpr std::string_view kPath = "/api/v2/logs/events/search";
constexpr std::string_view kDefaultSite = "datadoghq.com";

DdlError refused(std::string text) { return {DdlError::Kind::Target, std::move(text)}; }
DdlError datadog_failure(std::string text) { return {DdlError::Kind::Datadog, std::move(text)}; }

// A site is a host name of one of the service's own domains, so that the
// keys never reach another host.
bool own_site(std::string_view site) {
    for (const char c : site)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
    for (const std::string_view domain : {"datadoghq.com", "datadoghq.eu", "ddog-gov.com"})
        if (site == domain || (site.ends_with(domain) && site[site.size() - domain.size() - 1] == '.')) return true;
    return false;
}

std::optional<std::string> site_of_environment() {
    const char* value = std::getenv("DD_SITE");
    if (value == nullptr || !is_utf8(value) || trim_white_space(value).empty()) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::string DdlError::display() const {
    if (kind == Kind::Datadog) return "datadog: " + text;
    return "ddlogs target: " + text +
           " (expected ddl:?since=1h&query=\u2026&limit=N; a mount must be bounded \u2014 give it since= and/or limit=)";
}

std::expected<DdlSearch, DdlError> read_ddl_target(std::string_view target, std::optional<std::int64_t> pinned_seconds) {
    std::optional<std::string_view> rest = logs::target_rest(target, {"ddl:", "datadog:"});
    if (!rest) return std::unexpected(refused(display_target(target)));
    while (rest->starts_with("?")) rest->remove_prefix(1);
    const std::string_view options = *rest;

    const std::optional<std::string> since = logs::target_option(options, "since");
    if (since && !logs::is_duration(*since) && !parse_iso_instant(*since))
        return std::unexpected(refused(logs::since_refusal(*since)));
    const std::optional<std::string> until = logs::target_option(options, "until");
    if (until && !parse_iso_instant(*until)) return std::unexpected(refused(logs::until_refusal(*until)));
    DdlSearch out;
    if (const std::optional<std::string> limit = logs::target_option(options, "limit")) {
        out.limit = logs::parse_limit(*limit);
        if (!out.limit) return std::unexpected(refused(logs::limit_refusal(*limit)));
    }
    if (!out.limit && !since) return std::unexpected(refused(display_target(target) + std::string(kUnbounded)));
    if (const std::optional<std::string> query = logs::target_option(options, "query")) {
        const std::string_view trimmed = trim_white_space(*query);
        if (!trimmed.empty()) out.query = std::string(trimmed);
    }

    std::expected<std::optional<std::string>, std::string> api_key = http::environment_secret("DD_API_KEY");
    if (!api_key) return std::unexpected(datadog_failure(std::move(api_key.error())));
    if (!*api_key) return std::unexpected(datadog_failure("no $DD_API_KEY in the environment"));
    std::expected<std::optional<std::string>, std::string> app_key = http::environment_secret("DD_APP_KEY");
    if (!app_key) return std::unexpected(datadog_failure(std::move(app_key.error())));
    if (!*app_key) return std::unexpected(datadog_failure("no $DD_APP_KEY in the environment"));
    out.api_key = std::move(**api_key);
    out.app_key = std::move(**app_key);

    std::string site = logs::target_option(options, "site").value_or(site_of_environment().value_or(std::string(kDefaultSite)));
    if (!own_site(site))
        return std::unexpected(datadog_failure("site=" + site + ": not a Datadog site; the keys go to Datadog's own hosts only"));
    std::expected<std::string, std::string> base =
        logs::credential_base(logs::target_option(options, "endpoint"), "https://api." + site);
    if (!base) return std::unexpected(datadog_failure(std::move(base.error())));
    out.url = *base + std::string(kPath);

    const bool relative = since && logs::is_duration(*since);
    if (pinned_seconds) {
        const std::int64_t back = relative ? logs::parse_duration_secs(*since).value_or(0) : since ? 0 : 900;
        out.from = since && !relative ? *since : format_instant(*pinned_seconds - back, 0, 0);
        out.to = until ? *until : format_instant(*pinned_seconds, 0, 0);
    } else {
        out.from = since ? (relative ? "now-" + *since : *since) : std::string("now-15m");
        out.to = until.value_or("now");
    }
    return out;
}

}  // namespace tolvo::ddlogs
