#include "text/readers/package/package.h"

#include <algorithm>

#include "core/encoding/encoding.h"

namespace tolvo {

namespace {

std::optional<std::string> xml_declaration(std::optional<std::string_view>, std::string_view bytes) {
    return sniff_xml_declaration(bytes);
}

// Methods the archive reader inflates.
bool known_method(std::uint16_t method) {
    return method == 0 || method == 8 || method == 9 || method == 12 || method == 14 || method == 93 ||
           method == 95;
}

}  // namespace

DocumentPackage::DocumentPackage(zip::ZipReader archive, std::optional<std::string> label)
    : archive_(std::move(archive)), label_(std::move(label)) {
    const std::vector<zip::ZipEntry>& entries = archive_.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (index_.emplace(entries[i].raw_name, i).second) names_.push_back(entries[i].raw_name);
    }
}

std::expected<DocumentPackage, zip::ZipError> DocumentPackage::open(std::string_view bytes,
                                                                    std::optional<std::string> label) {
    std::expected<zip::ZipReader, zip::ZipError> archive = zip::ZipReader::open_bytes(std::string(bytes));
    if (!archive) return std::unexpected(std::move(archive.error()));
    return DocumentPackage(std::move(*archive), std::move(label));
}

PackageReadError package_bound_error(std::uint64_t size) {
    return PackageReadError{std::to_string(size) + " more bytes would take the parts read past the " +
                            std::to_string(kPackageMemberBound) + "-byte budget of a document's model"};
}

std::optional<std::size_t> DocumentPackage::readable(std::string_view name) const {
    const auto found = index_.find(std::string(name));
    if (found == index_.end()) return std::nullopt;
    const zip::ZipEntry& entry = archive_.entries()[found->second];
    if (entry.encrypted() || !known_method(entry.method)) return std::nullopt;
    return found->second;
}

std::optional<std::uint64_t> DocumentPackage::declared_size(std::string_view name) const {
    const std::optional<std::size_t> index = readable(name);
    if (!index) return std::nullopt;
    return archive_.entries()[*index].size;
}

std::expected<std::optional<std::string>, PackageReadError> DocumentPackage::bytes(std::string_view name) {
    const std::optional<std::size_t> index = readable(name);
    if (!index) return std::nullopt;
    const zip::ZipEntry& entry = archive_.entries()[*index];
    if (entry.size > budget_) return std::unexpected(package_bound_error(entry.size));
    std::expected<std::string, zip::ZipError> read = archive_.read(*index, budget_);
    if (!read) return std::unexpected(PackageReadError{std::move(read.error().message)});
    budget_ -= std::min<std::uint64_t>(budget_, read->size());
    return std::move(*read);
}

std::expected<std::string, PackageReadError> decode_package_text(std::string_view name, std::string bytes,
                                                                const std::optional<std::string>& label) {
    DecodeOptions options;
    options.sniffer = &xml_declaration;
    if (label) {
        std::expected<DecodeOptions, SourceDecodeError> labelled = set_encoding_label(options, *label);
        if (!labelled) return std::unexpected(PackageReadError{labelled.error().message()});
        options = *labelled;
    }
    std::expected<DecodedSource, SourceDecodeError> decoded = decode_owned_source_text(options, name, std::move(bytes));
    if (!decoded) return std::unexpected(PackageReadError{decoded.error().message()});
    std::string& text = decoded->text;
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return std::move(text);
}

std::expected<std::optional<std::string>, PackageReadError> DocumentPackage::text(std::string_view name) {
    std::expected<std::optional<std::string>, PackageReadError> raw = bytes(name);
    if (!raw || !*raw) return raw;
    std::expected<std::string, PackageReadError> text = decode_package_text(name, std::move(**raw), label_);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::move(*text);
}

}  // namespace tolvo
