// Format names and file extensions: how a text becomes a document.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/adapter/adapter.h"
#include "core/io/read_file.h"
#include "formats/csv/options.h"
#include "python/binding.h"

namespace tolvo::py {

// Parses the text by the format name; on failure ValueError with the error
// text ("parsing JSON: ...", "unknown format: ..."), or OSError when the file
// the text was mapped from changed while it was read (whatever the reader
// made of it). A file that only grew meanwhile (a log being written) is read
// again and parsed once more. The text is the reader's to consume: it may
// give the memory of what it has read back as it goes.
// `whole_file`: the text is a file's, read whole (`load`); `csv`: the table
// options its path gave.
std::expected<std::unique_ptr<Adapter>, PyFailure> parse_document(SourceBytes text, std::string_view format,
                                                                 bool whole_file = false,
                                                                 const CsvOptions* csv = nullptr);
std::expected<std::unique_ptr<Adapter>, PyFailure> parse_document(std::string text, std::string_view format,
                                                                 bool whole_file = false,
                                                                 const CsvOptions* csv = nullptr);

// The format that a path's extension names, if any.
std::optional<std::string> infer_format(std::string_view path);

// The same, or nothing with ValueError set: "cannot infer format from
// extension: " and the path, any bytes of it that are not UTF-8 replaced,
// and for a format only the text model reads the opens that read it.
std::optional<std::string> inferred_format(const std::string& path);

}  // namespace tolvo::py
