// Word tables as the table sims: rows, header rows and cells, with the
// spans of merged cells as monosims at the start of the cell.
#pragma once

#include <cstddef>
#include <utility>

#include "libs/vemra/import/docx/context.h"

namespace tolvo::vemra::docx {

// The `table` block of the `w:tbl` whose Open stands just before `start`,
// and the index after its Close.
Result<std::pair<ParaNode, std::size_t>> read_docx_table(DocxContext& context, Tokens tokens, std::size_t start);

// Whether an on/off property is on: absent, or anything but "false", "0"
// and "off".
bool docx_flag_on(const XmlOpen& open);

}  // namespace tolvo::vemra::docx
