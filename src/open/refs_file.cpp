#include "open/refs_file.h"

#include "core/encoding/encoding.h"
#include "core/io/read_file.h"

namespace tolvo {

std::expected<std::optional<std::string>, OpenError> read_refs_text(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    const std::string context = "reading refs file " + display_path(*path);
    std::expected<std::string, FileReadError> bytes = read_file_bytes(*path, source_size_cap());
    if (!bytes) return std::unexpected(OpenError(bytes.error().message()).within(context));
    if (!is_utf8(*bytes)) return std::unexpected(OpenError("the file is not UTF-8").within(context));
    return std::move(*bytes);
}

std::expected<RefsConfig, OpenError> read_refs_file(const std::optional<std::string>& path) {
    std::expected<std::optional<std::string>, OpenError> text = read_refs_text(path);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return RefsConfig{};
    std::expected<RefsConfig, std::string> config = parse_refs_config(**text);
    if (!config) return std::unexpected(OpenError("parsing refs: " + config.error()));
    return std::move(*config);
}

}  // namespace tolvo
