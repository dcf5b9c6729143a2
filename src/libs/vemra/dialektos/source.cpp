#include "libs/vemra/dialektos/source.h"

#include <filesystem>
#include <system_error>

#include "core/encoding/encoding.h"
#include "core/io/read_file.h"

namespace tolvo::vemra {

std::expected<std::optional<std::string>, VemraError> DirectorySource::read_text(std::string_view name) const {
    std::filesystem::path path = std::filesystem::path(base_dir_) / std::filesystem::path(std::string(name));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::optional<std::string>{};
    auto bytes = read_file_bytes(path.string(), source_size_cap());
    if (!bytes) {
        return std::unexpected(vemra_error(
            VemraErrorKind::text(VemraErrorCode::MissingResource, path.string() + ": " + bytes.error().message())));
    }
    if (!is_utf8(*bytes)) return std::unexpected(vemra_error(VemraErrorKind::bare(VemraErrorCode::InvalidUtf8)));
    return std::optional<std::string>(std::move(*bytes));
}

std::vector<std::string> DirectorySource::list_names() const {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(base_dir_, ec);
    if (ec) return names;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        std::string name = it->path().filename().string();
        if (is_utf8(name)) names.push_back(std::move(name));
    }
    return names;
}

std::expected<std::optional<std::string>, VemraError> MemorySource::read_text(std::string_view name) const {
    auto it = texts_.find(std::string(name));
    if (it == texts_.end()) return std::optional<std::string>{};
    return std::optional<std::string>(it->second);
}

std::vector<std::string> MemorySource::list_names() const {
    std::vector<std::string> names;
    names.reserve(texts_.size());
    for (const auto& [name, text] : texts_) names.push_back(name);
    return names;
}

}  // namespace tolvo::vemra
