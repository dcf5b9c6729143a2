#include "stores/gsheet/sheets.h"

#include <cstdlib>
#include <limits>

#include "core/encoding/encoding.h"
#include "core/target/display_target.h"
#include "core/text/white_space.h"
#include "core/url/url_parts.h"
#include "formats/json/reply.h"
#include "net/http/secret.h"
#include "stores/google/rest.h"

namespace tolvo::gsheet {

namespace {

using json::JsonValue;
using Kind = JsonValue::Kind;

constexpr std::string_view kScheme = "gsheet://";

struct SheetsClient {
    std::string base;  // the service's URL of the spreadsheet
    std::optional<std::string> key;
    std::optional<std::string> token;
};

GsheetError bad_target(std::string_view target) { return {GsheetError::Kind::Target, std::string(target)}; }

std::optional<std::string> environment_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0' || !is_utf8(value)) return std::nullopt;
    return std::string(value);
}

// TOLVO_GCP_TOKEN trimmed, as every Google adapter reads it; a control
// character left inside would break the request's header.
std::expected<std::optional<std::string>, GsheetError> bearer_token() {
    std::expected<std::optional<std::string>, std::string> token = http::environment_secret("TOLVO_GCP_TOKEN");
    if (!token) return std::unexpected(GsheetError::message(std::move(token.error())));
    return std::move(*token);
}

std::string replaced(std::string text, std::string_view what, std::string_view with) {
    if (what.empty()) return text;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// One request; `path` begins with "?" or "/".
std::expected<JsonValue, std::string> sheets_get(const SheetsClient& client, std::string_view path) {
    std::string url = client.base + std::string(path);
    // A cell's integer is an Int however it is written, "-0" as well.
    google::GoogleRequest request{.method = "GET", .url = url, .zero = json::NegativeZero::Int};
    if (client.key) {
        std::string key_query = url.find('?') == std::string::npos ? "?key=" : "&key=";
        url::append_percent_encoded(key_query, *client.key, url::EncodeSet::Query);
        request.url = url + key_query;
        if (!client.key->empty())
            request.shown_url = url + (url.find('?') == std::string::npos ? "?key=REDACTED" : "&key=REDACTED");
    }
    if (client.token) request.token = *client.token;
    std::expected<JsonValue, std::string> reply = google::google_request(request);
    if (!reply) return std::unexpected(client.key ? replaced(std::move(reply.error()), *client.key, "REDACTED")
                                                  : std::move(reply.error()));
    if (const JsonValue* message = json::at_pointer(*reply, "/error/message");
        message != nullptr && message->kind == Kind::String)
        return std::unexpected(message->text);
    return reply;
}

std::vector<std::string> sheet_titles(const JsonValue& reply) {
    std::vector<std::string> titles;
    const JsonValue* sheets = json::member(reply, "sheets");
    if (sheets == nullptr || sheets->kind != Kind::Array) return titles;
    for (const JsonValue& sheet : sheets->items)
        if (const JsonValue* title = json::at_pointer(sheet, "/properties/title");
            title != nullptr && title->kind == Kind::String)
            titles.push_back(title->text);
    return titles;
}

SheetTable sheet_table(std::string title, const JsonValue& reply) {
    SheetTable table{std::move(title), {}, {}};
    const JsonValue* values = json::member(reply, "values");
    if (values == nullptr || values->kind != Kind::Array || values->items.empty()) return table;
    if (values->items[0].kind == Kind::Array) table.columns = sheet_column_names(values->items[0]);
    for (std::size_t i = 1; i < values->items.size(); ++i) {
        SheetRow row{static_cast<std::int64_t>(i + 1), {}};
        const JsonValue& cells = values->items[i];
        for (std::size_t c = 0; c < table.columns.size(); ++c)
            row.cells.push_back(cells.kind == Kind::Array && c < cells.items.size() ? sheet_cell_value(cells.items[c])
                                                                                  : Value::null());
        table.rows.push_back(std::move(row));
    }
    return table;
}

std::expected<SheetsClient, GsheetError> sheets_client(std::string_view target) {
    if (!target.starts_with(kScheme)) return std::unexpected(bad_target(target));
    const std::string_view rest = target.substr(kScheme.size());
    const std::size_t question = rest.find('?');
    const std::string_view id = rest.substr(0, question);
    if (id.empty()) return std::unexpected(bad_target(target));
    if (id == "." || id == "..") return std::unexpected(GsheetError::message("a spreadsheet id may not be \".\" or \"..\""));
    SheetsClient client;
    if (question != std::string_view::npos) {
        std::string_view options = rest.substr(question + 1);
        while (!client.key) {
            const std::size_t amp = options.find('&');
            const std::string_view piece = options.substr(0, amp);
            if (piece.starts_with("key=")) client.key = std::string(piece.substr(4));
            if (amp == std::string_view::npos) break;
            options.remove_prefix(amp + 1);
        }
    }
    if (!client.key) client.key = environment_text("TOLVO_GSHEET_KEY");
    std::expected<std::optional<std::string>, GsheetError> token = bearer_token();
    if (!token) return std::unexpected(std::move(token.error()));
    client.token = std::move(*token);
    // Tests point the adapter at a fake on this machine; nothing else may
    // take the service's place, since the key and token go with every request.
    std::expected<std::string, std::string> service =
        google::service_base("TOLVO_GSHEET_TEST_HOST", "https://sheets.googleapis.com");
    if (!service) return std::unexpected(GsheetError::message(std::move(service.error())));
    client.base = *service + "/v4/spreadsheets/";
    url::append_percent_encoded(client.base, id, url::EncodeSet::Component);
    return client;
}

}  // namespace

std::string GsheetError::display() const {
    if (kind == Kind::Message) return "gsheet: " + text;
    return "gsheet target: " + display_target(text) + " (expected gsheet://SPREADSHEET_ID[?key=APIKEY])";
}

Value sheet_cell_value(const JsonValue& cell) {
    switch (cell.kind) {
        case Kind::Null: return Value::null();
        case Kind::Bool: return Value::make_bool(cell.boolean);
        case Kind::UInt:
            if (cell.uint > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return Value::make_float(static_cast<double>(cell.uint));
            return Value::make_int(static_cast<std::int64_t>(cell.uint));
        case Kind::Int: return Value::make_int(cell.sint);
        case Kind::Float: return Value::make_float(cell.number);
        case Kind::String: return cell.text.empty() ? Value::null() : Value::make_text(cell.text);
        case Kind::Array:
        case Kind::Object: return Value::make_text(json::compact_json(cell));
    }
    return Value::null();
}

std::vector<std::string> sheet_column_names(const JsonValue& header) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < header.items.size(); ++i) {
        const JsonValue& cell = header.items[i];
        std::string name;
        if (cell.kind == Kind::String) {
            name = std::string(trim_white_space(cell.text));
        } else if (cell.kind != Kind::Null) {
            const std::string text = json::compact_json(cell);
            std::string_view view = text;
            while (view.starts_with('"')) view.remove_prefix(1);
            while (view.ends_with('"')) view.remove_suffix(1);
            name = std::string(view);
        }
        const auto taken = [&names](const std::string& candidate) {
            for (const std::string& earlier : names)
                if (earlier == candidate) return true;
            return false;
        };
        if (name.empty() || taken(name)) {
            // "c" and the position may itself be taken (a header "c2", then
            // an empty cell): more "_" until the name is free.
            name = "c" + std::to_string(i + 1);
            while (taken(name)) name += "_";
        }
        names.push_back(std::move(name));
    }
    return names;
}

std::string sheet_range(std::string_view title) {
    std::string out = "'";
    for (const char c : title) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

std::expected<std::vector<SheetTable>, GsheetError> read_spreadsheet(std::string_view target) {
    std::expected<SheetsClient, GsheetError> client = sheets_client(target);
    if (!client) return std::unexpected(std::move(client.error()));
    std::expected<JsonValue, std::string> listing = sheets_get(*client, "?fields=sheets.properties.title");
    if (!listing) return std::unexpected(GsheetError::message(std::move(listing.error())));
    std::vector<SheetTable> tables;
    for (std::string& title : sheet_titles(*listing)) {
        std::string path = "/values/";
        url::append_percent_encoded(path, sheet_range(title), url::EncodeSet::Unreserved);
        path += "?valueRenderOption=UNFORMATTED_VALUE";
        std::expected<JsonValue, std::string> values = sheets_get(*client, path);
        if (!values) return std::unexpected(GsheetError::message(std::move(values.error())));
        tables.push_back(sheet_table(std::move(title), *values));
    }
    return tables;
}

}  // namespace tolvo::gsheet
