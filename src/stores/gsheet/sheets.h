// A Google Sheets spreadsheet read whole through the Sheets API v4: one
// request for the sheet titles, then one for the values of each sheet. Each
// sheet becomes a table whose first row names the columns and whose further
// rows hold typed cells; the relational engine takes the tables from here.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value/value.h"
#include "formats/json/value_tree.h"

namespace tolvo::gsheet {

struct GsheetError {
    enum class Kind : std::uint8_t { Target, Message };
    Kind kind = Kind::Message;
    std::string text;  // Target: the whole target; Message: the message

    static GsheetError message(std::string text) { return {Kind::Message, std::move(text)}; }
    std::string display() const;
};

struct SheetRow {
    std::int64_t number = 0;  // the row's 1-based position in the sheet, header included
    std::vector<Value> cells;  // one a column
};

struct SheetTable {
    std::string title;
    std::vector<std::string> columns;
    std::vector<SheetRow> rows;
};

// "gsheet://SPREADSHEET_ID[?key=APIKEY]", with the API key from the target
// or TOLVO_GSHEET_KEY and the bearer token from TOLVO_GCP_TOKEN; every sheet,
// in the spreadsheet's order, or the first failure.
std::expected<std::vector<SheetTable>, GsheetError> read_spreadsheet(std::string_view target);

// A cell as the engine holds it: empty texts are Null, lists and objects
// their compact JSON text, integers beyond 64 bits floats.
Value sheet_cell_value(const json::JsonValue& cell);

// The column names a sheet's first row gives: trimmed texts, the compact
// JSON of other values; "c" and the 1-based position where that is empty
// or names an earlier column.
std::vector<std::string> sheet_column_names(const json::JsonValue& header);

// The range that names a whole sheet: its title quoted as A1 notation
// requires, so that a title such as "Q1" or "A!B" is never read as cells.
std::string sheet_range(std::string_view title);

}  // namespace tolvo::gsheet
