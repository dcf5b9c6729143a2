#include "python/source_files.h"

#include <variant>

#include "core/io/read_file.h"
#include "core/target/display_target.h"
#include "python/binding.h"

namespace tolvo::py {

std::optional<SourceBytes> read_source_file(const std::string& path, std::optional<std::string_view> label) {
    // The system would stop at the NUL and open a different file than was named.
    if (path.find('\0') != std::string::npos) {
        PyFailure::value_error("embedded null byte").raise();
        return std::nullopt;
    }
    std::expected<SourceText, FileDecodeFailure> decoded = read_file_text(path, label);
    if (decoded) {
        // A mapped text is plain UTF-8, which begins with no mark.
        if (std::string* text = decoded->text.owner()) remove_byte_order_mark(*text);
        return std::move(decoded->text);
    }
    if (const auto* read = std::get_if<FileReadError>(&decoded.error())) {
        if (read->kind == FileReadError::Kind::System) {
            PyFailure failure = PyFailure::os_error(read->error_number);
            // Named as `open` names it.
            failure.message = "reading " + display_path(path) + ": " + failure.message;
            failure.raise();
        }
        else if (read->kind == FileReadError::Kind::TooLarge) PyFailure::value_error(read->message()).raise();
        else PyFailure{PyExc_OSError, read->message(), nullptr}.raise();
        return std::nullopt;
    }
    const SourceDecodeError& failure = std::get<SourceDecodeError>(decoded.error());
    PyFailure{PyExc_OSError,
              failure.kind == SourceDecodeError::Kind::NotUtf8 ? "stream did not contain valid UTF-8" : failure.message(),
              nullptr}
        .raise();
    return std::nullopt;
}

std::optional<FileRequest> file_request(const std::string& path) {
    FileRequest request;
    std::expected<std::string, OpenError> bare = parse_source_spec(path, request.options);
    if (!bare) {
        PyFailure::value_error(bare.error().display()).raise();
        return std::nullopt;
    }
    request.path = std::move(*bare);
    return request;
}

}  // namespace tolvo::py
