#include <charconv>

#include "core/target/display_target.h"
#include "core/text/white_space.h"
#include "core/time/instant.h"
#include "logs/azure/azure.h"
#include "logs/options.h"
#include "logs/service.h"

namespace tolvo::azlogs {

namespace {

constexpr std::string_view kNoTable =
    ": no table= \u2014 Log Analytics queries name a table (AppRequests, AppTraces, AzureDiagnostics, \u2026)";
constexpr std::string_view kUnbounded = ": unbounded \u2014 a busy workspace holds more rows than you want to snapshot";

AzlError refused(std::string text) { return {AzlError::Kind::Target, std::move(text)}; }

std::vector<std::string> table_list(std::string_view value) {
    std::vector<std::string> out;
    while (true) {
        const std::size_t comma = value.find(',');
        const std::string_view piece = value.substr(0, comma);
        if (!piece.empty()) out.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return out;
}

}  // namespace

std::string AzlError::display() const {
    if (kind == Kind::Monitor) return "azure monitor: " + text;
    return "azlogs target: " + text +
           " (expected azl:WORKSPACE?table=AppRequests&since=1h&limit=N; a mount must name its table(s) and be bounded "
           "\u2014 give it since= and/or limit=)";
}

std::optional<std::string> kql_timespan(std::string_view text) {
    if (text.size() < 2) return std::nullopt;
    const char unit = text.back();
    if (unit != 'd' && unit != 'h' && unit != 'm' && unit != 's') return std::nullopt;
    std::string_view digits = text.substr(0, text.size() - 1);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
    std::uint64_t count = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return std::to_string(count) + unit;
}

std::expected<AzlQuery, AzlError> read_azl_target(std::string_view target, std::optional<std::int64_t> pinned_seconds) {
    const std::string shown = display_target(target);
    const std::optional<std::string_view> rest = logs::target_rest(target, {"azl:", "azlogs:"});
    if (!rest || rest->empty() || rest->front() == '?') return std::unexpected(refused(shown));
    const std::size_t question = rest->find('?');
    if (question == std::string_view::npos) return std::unexpected(refused(shown + std::string(kNoTable)));
    const std::string_view options = rest->substr(question + 1);
    AzlQuery out;
    out.workspace = std::string(rest->substr(0, question));

    const std::optional<std::string> table = logs::target_option(options, "table");
    if (table) out.tables = table_list(*table);
    if (out.tables.empty()) return std::unexpected(refused(shown + std::string(kNoTable)));
    const std::optional<std::string> since = logs::target_option(options, "since");
    if (since && !kql_timespan(*since) && !parse_iso_instant(*since))
        return std::unexpected(refused(logs::since_refusal(*since)));
    const std::optional<std::string> until = logs::target_option(options, "until");
    if (until && !parse_iso_instant(*until)) return std::unexpected(refused(logs::until_refusal(*until)));
    std::optional<std::uint64_t> limit;
    if (const std::optional<std::string> text = logs::target_option(options, "limit")) {
        limit = logs::parse_limit(*text);
        if (!limit) return std::unexpected(refused(logs::limit_refusal(*text)));
    }
    if (!limit && !since) return std::unexpected(refused(shown + std::string(kUnbounded)));
    const std::optional<std::string> filter = logs::target_option(options, "filter");

    const std::expected<std::string, std::string> segment = logs::path_segment(out.workspace);
    if (!segment) return std::unexpected(refused(segment.error()));
    std::expected<std::string, std::string> base = logs::credential_base(logs::target_option(options, "endpoint"), kQueryService);
    if (!base) return std::unexpected(AzlError{AzlError::Kind::Monitor, std::move(base.error())});
    out.url = *base + "/v1/workspaces/" + *segment + "/query";

    std::string clauses;
    if (since) {
        const std::optional<std::int64_t> back = logs::parse_duration_secs(*since);
        const std::optional<std::string> span = kql_timespan(*since);
        if (pinned_seconds && back) clauses += " | where TimeGenerated >= datetime(" + format_instant(*pinned_seconds - *back, 0, 0) + ")";
        else if (span) clauses += " | where TimeGenerated >= ago(" + *span + ")";
        else clauses += " | where TimeGenerated >= datetime(" + *since + ")";
    }
    if (until) clauses += " | where TimeGenerated <= datetime(" + *until + ")";
    if (filter) {
        const std::string_view trimmed = trim_white_space(*filter);
        if (!trimmed.empty()) clauses += " | where " + std::string(trimmed);
    }
    clauses += " | sort by TimeGenerated asc";
    if (limit) clauses += " | take " + std::to_string(*limit);
    for (const std::string& name : out.tables) out.texts.push_back(name + clauses);
    return out;
}

}  // namespace tolvo::azlogs
