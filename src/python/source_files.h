// Reading a source file into text for the functions that take a path.
#pragma once

#include <optional>
#include <string>

#include "core/io/read_file.h"
#include "open/targets.h"
#include "python/binding.h"

namespace tolvo::py {

// The file's bytes decoded into UTF-8 text as an opened file's are: by a
// byte-order mark (UTF-8, UTF-16LE, UTF-16BE), else by the declaration its
// name leads to, else as strict UTF-8; one leading U+FEFF removed. A large
// file whose bytes are its text comes mapped (see `read_file_text`). An
// unreadable file raises the OSError subclass of its error ("reading PATH:
// ..."), a device or socket OSError, a file that changed while it was read
// OSError, bytes that are no UTF-8 OSError, and a file beyond the size cap
// ValueError. Nothing with the error set on failure. `label`: the encoding a
// path's `encoding=` named, which decides before the mark.
std::optional<SourceBytes> read_source_file(const std::string& path,
                                            std::optional<std::string_view> label = std::nullopt);

// The failure to read a file's text as `read_source_file` raises it.
PyFailure file_text_failure(const std::string& path, const FileDecodeFailure& failure);

// A path as `load` and `run_file` take it: the file, and the options an open
// takes after the last '?' of a path that names no file (`encoding=`,
// `delimiter=`, `decimal=`). Nothing, with ValueError set, for an option
// that is not one of them.
struct FileRequest {
    std::string path;
    SourceOptions options;
};
std::optional<FileRequest> file_request(const std::string& path);

}  // namespace tolvo::py
