// Table declarations after the path of a section header ("min=1 id=! owner=/people/@all/*::id")
// and the quote-aware splitting of words and pieces they rest on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tolvo::lusp {

struct TableUnique {
  std::vector<std::string> columns;
};

struct TableReference {
  std::string column;
  std::string target_path;
  std::string target_column;
};

using TableConstraint = std::variant<TableUnique, TableReference>;

struct TableSpec {
  std::optional<std::uint64_t> min_rows;
  std::optional<std::uint64_t> max_rows;
  std::vector<std::vector<TableConstraint>> groups;
};

// Words at spaces and tabs outside double quotes (a doubled quote inside quotes is one quote);
// empty words are dropped.
std::vector<std::string_view> split_words(std::string_view text);

// Pieces at `separator` outside double quotes; empty pieces stay, so n separators give n + 1.
std::vector<std::string_view> split_outside_quotes(std::string_view text, char separator);

// A quoted name (unescaped) or an identifier; "min" and "max" only when allowed.
std::optional<std::string> parse_column_name(std::string_view text, bool allow_min_max);

// "/path/@table/*::column": the path as written and the column.
std::optional<std::pair<std::string, std::string>> parse_table_reference(std::string_view text);

// The declaration words; none when any word is invalid.
std::optional<TableSpec> parse_table_spec(std::span<const std::string_view> words);

}  // namespace tolvo::lusp
