#include "logs/gcl/gcl.h"

#include "core/target/display_target.h"
#include "core/text/white_space.h"
#include "core/time/instant.h"
#include "logs/options.h"
#include "logs/service.h"

namespace tolvo::gcplogs {

namespace {

constexpr std::string_view kUnbounded = ": unbounded \u2014 a busy project holds more logs than you want to snapshot";

GclError refused(std::string text) { return {GclError::Kind::Target, std::move(text)}; }

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::string GclError::display() const {
    if (kind == Kind::Gcloud) return "gcloud: " + text;
    return "gcplogs target: " + text +
           " (expected gcl:PROJECT?since=1h&filter=\u2026&limit=N; a mount must be bounded \u2014 give it since= and/or "
           "limit=)";
}

std::expected<GclQuery, GclError> read_gcl_target(std::string_view target, std::optional<std::int64_t> pinned_seconds) {
    const std::string shown = display_target(target);
    const std::optional<std::string_view> rest = logs::target_rest(target, {"gcl:", "gcplogs:"});
    if (!rest || rest->empty() || rest->front() == '?') return std::unexpected(refused(shown));
    const std::size_t question = rest->find('?');
    if (question == std::string_view::npos) return std::unexpected(refused(shown + std::string(kUnbounded)));
    const std::string_view options = rest->substr(question + 1);
    GclQuery out;
    out.project = std::string(rest->substr(0, question));

    const std::optional<std::string> since = logs::target_option(options, "since");
    if (since && !logs::is_duration(*since) && !parse_iso_instant(*since))
        return std::unexpected(refused(logs::since_refusal(*since)));
    const std::optional<std::string> until = logs::target_option(options, "until");
    if (until && !parse_iso_instant(*until)) return std::unexpected(refused(logs::until_refusal(*until)));
    const std::optional<std::string> limit_text = logs::target_option(options, "limit");
    if (!limit_text && !since) return std::unexpected(refused(shown + std::string(kUnbounded)));
    std::optional<std::uint64_t> limit;
    if (limit_text) {
        limit = logs::parse_limit(*limit_text);
        if (!limit) return std::unexpected(refused(logs::limit_refusal(*limit_text)));
    }
    const std::optional<std::string> filter = logs::target_option(options, "filter");
    const std::optional<std::string> account = logs::target_option(options, "account");
    out.newest_first = logs::target_option(options, "order") == std::optional<std::string>("desc");

    std::vector<std::string> terms;
    if (filter) {
        const std::string_view trimmed = trim_white_space(*filter);
        if (!trimmed.empty()) terms.push_back("(" + std::string(trimmed) + ")");
    }
    const bool relative = since && logs::is_duration(*since);
    if (since && !relative) terms.push_back("timestamp>=" + quoted(*since));
    if (relative && pinned_seconds) {
        const std::int64_t back = logs::parse_duration_secs(*since).value_or(0);
        terms.push_back("timestamp>=" + quoted(format_instant(*pinned_seconds - back, 0, 0)));
    }
    if (until) terms.push_back("timestamp<=" + quoted(*until));
    std::string expression;
    for (const std::string& term : terms) expression += (expression.empty() ? "" : " AND ") + term;

    out.arguments = {"logging", "read", expression, "--project", out.project, "--format=json"};
    if (relative && !pinned_seconds) out.arguments.push_back("--freshness=" + *since);
    if (limit) out.arguments.push_back("--limit=" + std::to_string(*limit));
    if (account) out.arguments.push_back("--account=" + *account);
    return out;
}

}  // namespace tolvo::gcplogs
