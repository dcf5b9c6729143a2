#include <utility>

#include "formats/csv/adapter.h"
#include "formats/csv/delimiter.h"

namespace tolvo {

std::expected<CsvAdapter, CsvError> build_csv_adapter(std::string_view text, char delimiter, bool decimal_comma,
                                                      SourceBytes* owner) {
    std::expected<CsvRecords, CsvError> records = read_csv_records(text, delimiter, owner);
    if (!records) return std::unexpected(std::move(records.error()));
    return CsvAdapter(std::move(*records), decimal_comma, delimiter);
}

std::expected<CsvAdapter, CsvError> parse_csv(std::string_view text, char delimiter, const CsvOptions& options,
                                              SourceBytes* owner) {
    std::expected<CsvLayout, CsvError> layout = choose_csv_delimiter(text, delimiter, options);
    if (!layout) return std::unexpected(std::move(layout.error()));
    return build_csv_adapter(layout->text, layout->delimiter, options.decimal_comma, owner);
}

std::expected<CsvAdapter, CsvError> parse_csv_tolerant(std::string_view text, char delimiter, SourceBytes* owner) {
    std::expected<CsvAdapter, CsvError> adapter = parse_csv(text, delimiter, CsvOptions{}, owner);
    // A mismatch is found before the build, so the text is still the caller's.
    if (!adapter && adapter.error().kind == CsvError::Kind::DelimiterMismatch)
        return build_csv_adapter(text, delimiter, false, owner);
    return adapter;
}

std::expected<CsvAdapter, std::string> open_csv_text(std::string_view text, char delimiter,
                                                     const CsvOptions& options) {
    std::expected<CsvAdapter, CsvError> adapter = parse_csv(text, delimiter, options);
    if (!adapter) return std::unexpected("parsing CSV: " + adapter.error().message);
    return std::move(*adapter);
}

}  // namespace tolvo
