#include "exec/builtins/args.h"

#include <algorithm>
#include <memory>

#include "core/value/text.h"
#include "exec/render/table.h"
#include "exec/run/frame.h"
#include "unicode/segments.h"

namespace tolvo {
namespace {

void record_wrong_kind(const Command& call, std::size_t index, std::string_view wanted,
                       const CommandArg& arg) {
  record_run_error(call.name + ": argument " + std::to_string(index + 1) + " must be " +
                   std::string(wanted) + ", not " + argument_word(arg));
}

void csv_field(std::string_view text, char delimiter, std::string& out) {
  const bool quote = text.find_first_of(std::string{delimiter, '\n', '\r', '"'}) != std::string_view::npos;
  if (!quote) {
    out.append(text);
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void trim_trailing_whitespace(std::string& line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
}

}  // namespace

bool name_in(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<Value> one_value(Value value) {
  std::vector<Value> out;
  out.push_back(std::move(value));
  return out;
}

std::string argument_word(const CommandArg& arg) {
  switch (arg.kind()) {
    case ArgKind::Literal: {
      const Value& v = arg.as<ArgLiteral>()->value;
      if (v.is_bool()) return "a boolean";
      if (v.is_int() || v.is_float()) return "a number";
      if (v.is_text()) return "text";
      return "a value";
    }
    case ArgKind::Expr: return "an expression";
    case ArgKind::Range: return "a range";
    case ArgKind::Named:
    case ArgKind::Option: return "an option";
    case ArgKind::Pairwise: return "a pairwise field";
  }
  return "a value";
}

std::optional<std::int64_t> int_argument(const Command& call, std::size_t index) {
  if (index >= call.args.size()) return std::nullopt;
  const CommandArg& arg = call.args[index];
  if (const ArgLiteral* lit = arg.as<ArgLiteral>()) {
    if (lit->value.is_null()) return std::nullopt;
    if (lit->value.is_int()) return lit->value.as_int();
  }
  record_wrong_kind(call, index, "an integer", arg);
  return std::nullopt;
}

std::string text_argument(const Command& call, std::size_t index, std::string_view fallback) {
  if (index >= call.args.size()) return std::string(fallback);
  const CommandArg& arg = call.args[index];
  if (const ArgLiteral* lit = arg.as<ArgLiteral>()) {
    if (lit->value.is_null()) return std::string(fallback);
    if (lit->value.is_text()) return lit->value.as_text();
  }
  record_wrong_kind(call, index, "text", arg);
  return std::string(fallback);
}

std::string pretty_cell_text(const Value& value) {
  if (value.is_null()) return {};
  if (const std::string* t = value.if_text()) return *t;
  return value_to_string(value);
}

std::string render_records_text(std::span<const Value> rows,
                                const std::optional<std::vector<std::string>>& given, bool csv,
                                char delimiter, const CellText& cell_text) {
  const std::vector<std::string> columns = table_columns(rows, given);
  std::vector<std::vector<std::string>> cells;
  cells.reserve(rows.size());
  for (const Value& row : rows) {
    std::vector<std::string> line;
    line.reserve(columns.size());
    for (const Value* cell : aligned_cells(row, columns)) line.push_back(cell ? cell_text(*cell) : std::string());
    cells.push_back(std::move(line));
  }
  std::string out;
  if (csv) {
    auto write_line = [&](const std::vector<std::string>& fields) {
      for (std::size_t c = 0; c < fields.size(); ++c) {
        if (c) out += delimiter;
        csv_field(fields[c], delimiter, out);
      }
    };
    write_line(columns);
    for (const auto& line : cells) {
      out += '\n';
      write_line(line);
    }
    return out;
  }
  std::vector<std::size_t> widths(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c) {
    widths[c] = grapheme_count(columns[c]);
    for (const auto& line : cells) widths[c] = std::max(widths[c], grapheme_count(line[c]));
  }
  auto grid_line = [&](const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t c = 0; c < fields.size(); ++c) {
      if (c) line += "  ";
      line += fields[c];
      line.append(widths[c] - std::min(widths[c], grapheme_count(fields[c])), ' ');
    }
    trim_trailing_whitespace(line);
    return line;
  };
  out = grid_line(columns);
  std::vector<std::string> dashes;
  for (std::size_t w : widths) dashes.emplace_back(w, '-');
  out += '\n';
  out += grid_line(dashes);
  for (const auto& line : cells) {
    out += '\n';
    out += grid_line(line);
  }
  return out;
}

std::string records_text(std::span<const Value> rows,
                         const std::optional<std::vector<std::string>>& columns, bool csv,
                         char delimiter) {
  return render_records_text(rows, columns, csv, delimiter, pretty_cell_text);
}

std::vector<std::pair<std::uint32_t, std::string>> outline_numbers(
    std::span<const std::optional<std::int64_t>> levels) {
  std::int64_t base = 0;
  bool any = false;
  for (const auto& l : levels)
    if (l && (!any || *l < base)) {
      base = *l;
      any = true;
    }
  std::vector<std::pair<std::uint32_t, std::string>> out;
  out.reserve(levels.size());
  std::vector<std::uint64_t> counters;
  for (const auto& l : levels) {
    // Unsigned difference: levels far apart must not overflow it.
    const std::int64_t level = l.value_or(base);
    const std::uint64_t diff = static_cast<std::uint64_t>(level) - static_cast<std::uint64_t>(base);
    const auto r = static_cast<std::size_t>(std::min<std::uint64_t>(diff, 64));
    if (counters.size() > r) {
      counters.resize(r + 1);
      ++counters.back();
    } else {
      counters.resize(r + 1, 1);
    }
    std::string number;
    for (std::size_t i = 0; i < counters.size(); ++i) {
      if (i) number += '.';
      number += std::to_string(counters[i]);
    }
    out.emplace_back(static_cast<std::uint32_t>(r), std::move(number));
  }
  return out;
}

}  // namespace tolvo
