// Which leaves can hold a document, how a document is read by its name, and
// how a directory's file is read for grafting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/csv/options.h"
#include "open/compose/compose.h"

namespace tolvo {

// The lower-cased text after the name's last "."; none without a "." (such a
// name is read by its content only).
std::optional<std::string> graft_extension(std::string_view name);

// Whether a leaf of this name is ever read: names without "." are, a name
// ending in "." is not, else the extension must name a document format or a
// language with a grammar.
bool is_graft_candidate(std::string_view name);

bool is_archive_name(std::string_view name);

// The document read from the text by the name's extension, or by its content
// for a name without one; none on every failure.
std::optional<GraftedDocument> read_grafted_document(std::string_view name, std::string_view text, bool code_models,
                                                     bool prose_readers, const CsvOptions& csv_options);

// A file's bytes for grafting. Only a regular file (after links) within the
// bound is read, without ever blocking: anything else is `Refused`, and the
// leaf stays plain. `Failed` means the file could not be opened or read.
struct GraftFileRead {
    enum class Status : std::uint8_t { Read, Refused, Failed };
    Status status = Status::Failed;
    std::string bytes;
};
GraftFileRead read_graft_file(const std::string& path);

}  // namespace tolvo
