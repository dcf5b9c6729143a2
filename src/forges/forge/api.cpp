#include "forges/forge/api.h"

#include <cstdlib>
#include <sys/wait.h>

#include "core/encoding/encoding.h"
#include "core/io/read_file.h"
#include "core/process/child_run.h"
#include "exec/run/frame.h"
#include "forges/forge/values.h"
#include "formats/json/reply.h"
#include "net/http/agent.h"

namespace tolvo::forge {

namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Page sizes the forges give at most; a page this full may have a next one.
constexpr std::size_t kPageSize = 100;

}  // namespace

ApiPath& ApiPath::add(std::string_view fixed) {
    text_ += fixed;
    return *this;
}

ApiPath& ApiPath::segment(std::string_view piece) {
    if (piece.empty() || piece == "." || piece == "..") refused_ = true;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : piece) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c)) {
            text_ += ch;
        } else {
            text_ += '%';
            text_ += kHex[c >> 4];
            text_ += kHex[c & 15];
        }
    }
    return *this;
}

ApiPath& ApiPath::segments(std::string_view path) {
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        segment(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        text_ += '/';
        start = slash + 1;
    }
    return *this;
}

ApiPath& ApiPath::number(std::int64_t n) {
    text_ += std::to_string(n);
    return *this;
}

ForgeApi::ForgeApi(const char* variable, std::string_view fallback, std::string_view tag) : tag_(tag) {
    const char* set = std::getenv(variable);
    if (set != nullptr && is_utf8(set)) program_ = set;
    else program_ = fallback;
}

std::expected<json::JsonValue, std::string> ForgeApi::api(const ApiPath& path) const {
    std::expected<json::JsonValue, ApiFailure> reply = request(path);
    if (!reply) return std::unexpected(std::move(reply.error().text));
    return std::move(*reply);
}

std::expected<json::JsonValue, ApiFailure> ForgeApi::request(const ApiPath& path) const {
    const auto failed = [](std::string text) { return std::unexpected(ApiFailure{std::move(text), false}); };
    if (path.refused())
        return failed("api " + path.text() + ": a name that is empty, \".\" or \"..\" is no path segment");
    const ChildRunOptions options = http::client_program_options();
    ChildRun run = run_child_process(program_, true, {program_, "api", path.text()}, {}, options);
    if (run.start_error != 0) return failed("running " + program_ + ": " + system_error_text(run.start_error));
    if (std::optional<std::string> cut = child_cut_short(run, options))
        return failed(run.interrupted ? *cut : "api " + path.text() + ": " + program_ + ": " + *cut);
    if (run.wait_error != 0) return failed("running " + program_ + ": " + system_error_text(run.wait_error));
    if (!run.succeeded()) {
        // Both clients end a request the forge answered 404 with "(HTTP 404)" on standard error.
        const bool not_found = WIFEXITED(run.status) && run.errors.find("(HTTP 404)") != std::string::npos;
        return std::unexpected(ApiFailure{"api " + path.text() + ": " + http::client_program_errors(run), not_found});
    }
    std::expected<json::JsonValue, std::string> value = json::read_reply(run.output);
    if (!value) return failed("decoding " + path.text() + ": " + value.error());
    return std::move(*value);
}

Listing ForgeApi::list_pages(const ApiPath& path) const {
    Listing listing;
    const char separator = path.text().find('?') == std::string::npos ? '?' : '&';
    for (std::int64_t page = 1;; ++page) {
        ApiPath paged = path;
        paged.add(std::string(1, separator) + "per_page=100&page=").number(page);
        std::expected<json::JsonValue, std::string> reply = api(paged);
        if (!reply) {
            // A failed listing is told, never shown as an empty or a whole one.
            listing.failed = true;
            if (page == 1) record_failure("listing", path, reply.error());
            else
                record_run_error(tag_ + ": listing " + path.text() + " truncated at page " + std::to_string(page) +
                                 ": " + reply.error());
            return listing;
        }
        if (reply->kind != json::JsonValue::Kind::Array) return listing;
        const std::size_t count = reply->items.size();
        for (json::JsonValue& item : reply->items) listing.items.push_back(std::move(item));
        if (count < kPageSize) return listing;
    }
}

void ForgeApi::record_failure(std::string_view action, const ApiPath& path, const std::string& error) const {
    record_run_error(tag_ + ": " + std::string(action) + " " + path.text() + " failed: " + error);
}

std::optional<std::string> FileTexts::read(const ForgeApi& api, const std::string& key, const ApiPath& request) {
    if (const auto known = texts_.find(key); known != texts_.end()) return known->second;
    std::expected<json::JsonValue, std::string> reply = api.api(request);
    if (!reply) {
        api.record_failure("reading", request, reply.error());
        return std::nullopt;
    }
    std::optional<std::string> text = file_content_text(*reply);
    texts_.emplace(key, text);
    return text;
}

}  // namespace tolvo::forge
