// The format names under which a text given directly becomes a document,
// read through the rows of the readers table.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/adapter/adapter.h"
#include "core/io/read_file.h"
#include "formats/csv/options.h"

namespace tolvo {

// The text read by the format name's reader, as that reader's own adapter
// (the code kinds boxed); the error text on failure ("parsing JSON: ...",
// "unknown format: ..."). `consumed` holds the text when the caller drops it
// once it is read, so the reader may consume the text or take its string (see
// `ReaderInput::consumed` and `ReaderInput::owner`). `whole_file`: the text is
// a file's (see `ReaderInput::whole_file`). `csv`: the table options a path
// said after its '?', which a table then reads by as an open's does.
std::expected<std::unique_ptr<Adapter>, std::string> read_document_text(std::string_view text,
                                                                        std::string_view format,
                                                                        SourceBytes* consumed = nullptr,
                                                                        bool whole_file = false,
                                                                        const CsvOptions* csv = nullptr);

}  // namespace tolvo
