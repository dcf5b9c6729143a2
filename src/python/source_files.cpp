#include "python/source_files.h"

#include <variant>

#include "core/io/read_file.h"
#include "core/target/display_target.h"
#include "python/binding.h"

namespace tolvo::py {

PyFailure file_text_failure(const std::string& path, const FileDecodeFailure& failure) {
    if (const auto* read = std::get_if<FileReadError>(&failure)) {
        if (read->kind == FileReadError::Kind::System) {
            PyFailure system = PyFailure::os_error(read->error_number);
            // Named as `open` names it.
            system.message = "reading " + display_path(path) + ": " + system.message;
            return system;
        }
        if (read->kind == FileReadError::Kind::TooLarge) return PyFailure::value_error(read->message());
        return PyFailure{PyExc_OSError, read->message(), nullptr};
    }
    const SourceDecodeError& wrong = std::get<SourceDecodeError>(failure);
    return PyFailure{PyExc_OSError,
                     wrong.kind == SourceDecodeError::Kind::NotUtf8 ? "stream did not contain valid UTF-8" : wrong.message(),
                     nullptr};
}

std::optional<SourceBytes> read_source_file(const std::string& path, std::optional<std::string_view> label) {
    // The system would stop at the NUL and open a different file than was named.
    if (path.find('\0') != std::string::npos) {
        PyFailure::value_error("embedded null byte").raise();
        return std::nullopt;
    }
    std::expected<SourceText, FileDecodeFailure> decoded = read_file_text(path, label);
    if (decoded) return std::move(decoded->text);
    file_text_failure(path, decoded.error()).raise();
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
