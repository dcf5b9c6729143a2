// Reading the text of a file or of standard input for the readers of an
// open, decoded by the target's encoding label.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/encoding/encoding.h"
#include "core/io/read_file.h"
#include "open/open_error.h"
#include "open/targets.h"

namespace tolvo {

// Standard input for the path "-", else the file; decoded by the label in
// `options`, else by detection. Records how it was decoded in `options`.
std::expected<std::string, OpenError> read_source_text(const std::string& path, SourceOptions& options);

// The text as `read_source_text` gives it, without a leading mark, where a
// large plain UTF-8 file comes mapped rather than copied into a string (as
// load() reads it), with how it was decoded. A reader may consume it
// (ReaderInput::owner); once the readers are done, `read_standing` tells
// whether the mapped bytes were the file's all along, and reads a file that
// only grew again, failing as `source_text_failure` says.
std::expected<SourceText, OpenError> read_source_file_text(const std::string& path, SourceOptions& options);
OpenError source_text_failure(const std::string& path, const FileDecodeFailure& failure);

// The bytes of a file, a read failure under "reading " and the path.
std::expected<std::string, OpenError> read_source_bytes(const std::string& path);

// Decoding settings from the target's label, with the declaration sniffer;
// an unknown label is refused with the label check's message.
std::expected<DecodeOptions, OpenError> document_decoding(const SourceOptions& options);

}  // namespace tolvo
