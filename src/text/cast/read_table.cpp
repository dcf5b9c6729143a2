#include <algorithm>
#include <array>

#include "core/encoding/encoding.h"
#include "core/io/read_file.h"
#include "core/text/white_space.h"
#include "formats/csv/records.h"
#include "text/cast/cast.h"

namespace tolvo {
namespace {

constexpr std::array<std::string_view, 5> kMatcherColumns{"pattern", "stem", "prefix", "mention", "form"};

}  // namespace

std::expected<std::vector<CastEntry>, std::string> read_cast_table(const std::string& path) {
    std::expected<std::string, FileReadError> bytes = read_file_bytes(path, source_size_cap());
    if (!bytes) return std::unexpected(bytes.error().message());
    if (!is_utf8(*bytes)) return std::unexpected(std::string("the table is not valid UTF-8"));
    std::expected<CsvRecords, CsvError> records = read_csv_records(*bytes, ',');
    if (!records) return std::unexpected(std::move(records.error().message));
    const std::size_t columns = records->columns;
    std::vector<std::string_view> header;
    for (std::size_t c = 0; c < columns; ++c) header.push_back(records->cell(c));
    auto column = [&](std::string_view name) -> std::optional<std::size_t> {
        for (std::size_t c = 0; c < header.size(); ++c)
            if (header[c] == name) return c;
        return std::nullopt;
    };
    const std::optional<std::size_t> id_column = column("id");
    if (!id_column) {
        std::string found;
        for (const std::string_view name : header) found += (found.empty() ? "" : ", ") + std::string(name);
        return std::unexpected("a cast table needs an id column (found: " + found + ")");
    }
    const std::optional<std::size_t> name_column = column("name");
    std::vector<CastEntry> entries;
    const std::size_t rows = columns == 0 ? 0 : records->cell_count() / columns;
    for (std::size_t r = 1; r < rows; ++r) {
        auto cell = [&](std::size_t c) { return trim_white_space(records->cell(r * columns + c)); };
        CastEntry e;
        e.id = std::string(cell(*id_column));
        if (e.id.empty()) continue;
        const std::string_view name = name_column ? cell(*name_column) : std::string_view();
        e.name = name.empty() ? e.id : std::string(name);
        for (std::size_t c = 0; c < columns; ++c)
            if (c != *id_column && !cell(c).empty()) e.attrs.emplace_back(std::string(header[c]), std::string(cell(c)));
        for (const std::string_view matcher : kMatcherColumns) {
            const std::optional<std::size_t> c = column(matcher);
            if (!c || cell(*c).empty()) continue;
            const std::string_view value = cell(*c);
            std::string pattern;
            if (matcher == "pattern") pattern = std::string(value);
            else if (matcher == "stem" || matcher == "prefix") pattern = "^" + regex_escape(value);
            else pattern = "^" + regex_escape(value) + "$";
            std::expected<Regex, std::string> compiled = Regex::compile(pattern);
            if (!compiled) return std::unexpected("cast pattern for " + e.id + ": " + compiled.error());
            e.matcher = std::move(*compiled);
            e.span = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(white_space_word_count(value)));
            break;
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

}  // namespace tolvo
