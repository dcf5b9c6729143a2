#pragma once

// Reading a table that a document shows as nodes (a node with the trait "tabula", rows below
// it, cells below each row) into a table value. The reader asks the adapter only for traits,
// children, names, properties and default values, so every source that marks its tables this
// way reads alike: HTML and TEI-like element names for rows and cells, or the traits "row" and
// "cell".

#include <expected>
#include <string>
#include <string_view>

#include "core/adapter/adapter.h"
#include "core/value/value.h"

namespace tolvo {

// A spanning cell covers at most this many columns and rows; wider or taller spans are read as
// these (the limits browsers apply).
inline constexpr std::uint64_t kMaxColspan = 1000;
inline constexpr std::uint64_t kMaxRowspan = 65534;

// The table the node shows, its columns typed by the narrowest kind that reads every cell; a
// frame when header rows or cell lemmas give column names, else an array. Fails with the text a
// run records behind "#: " when the node is no table or another table stands among its rows.
std::expected<TableBody, std::string> table_from_node(const Adapter& adapter, NodeId node);

// The value of a cell as a document writes it: blank is Null, a number text (decimal point) a
// number, anything else the text trimmed of white space.
Value cell_value_from_text(std::string_view text);

}  // namespace tolvo
