// Delimited tables: the first byte picks CSV or TSV, the tolerant reader of
// text given with a format name or the opener's with its options; the rest is
// the table. A table that reads is walked row by row.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/csv/adapter.h"

namespace {

constexpr std::array<std::string_view, 8> kDelimiterValues{"", ";", "tab", "pipe", "|", "=", "\"", "Tab"};

void walk(const tolvo::CsvAdapter& table) {
    (void)table.metadata(0, "columns");
    std::size_t seen = 0;
    for (tolvo::NodeId row : table.children(0)) {
        if (++seen > 64) break;
        (void)table.properties(row);
        for (const std::string& name : table.headers()) (void)table.property(row, name);
    }
    (void)table.contains(table.row_count() + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t pick = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const char delimiter = (pick & 1) ? '\t' : ',';
    if (pick & 2) {
        if (auto table = tolvo::parse_csv_tolerant(text, delimiter)) walk(*table);
        return 0;
    }
    tolvo::CsvOptions options;
    if (const std::string_view value = kDelimiterValues[(pick >> 2) & 7]; !value.empty()) {
        auto set = tolvo::set_csv_delimiter_option(options, value);
        if (!set) return 0;
        options = *set;
    }
    if (pick & 32) options = *tolvo::set_csv_decimal_option(options, "comma");
    if (auto table = tolvo::open_csv_text(text, delimiter, options)) walk(*table);
    return 0;
}
