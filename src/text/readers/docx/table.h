// A WordprocessingML table read into one table draft.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "formats/xml/reader.h"
#include "text/model/records.h"
#include "text/readers/docx/docx.h"
#include "text/readers/docx/parts.h"

namespace tolvo::docx {

// Reads from just after a "w:tbl" start tag to its end tag; none when the
// text ends inside the table.
std::expected<std::optional<draft::Table>, DocxError> read_docx_table(xml::Reader& reader, std::string_view member,
                                                                      const RelationshipTable& relationships);

}  // namespace tolvo::docx
