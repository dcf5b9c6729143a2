// The zip archive of a package and the JSON of citations, read with the
// project's readers and handed to the DOCX importer in its own terms.
#include "text/readers/koine_docx/import.h"

#include <bit>
#include <string>

#include "core/value/text.h"
#include "formats/json/reader.h"
#include "formats/zip/reader.h"

namespace tolvo::vemra {
namespace {

class ZipPackageArchive final : public DocxArchive {
public:
    explicit ZipPackageArchive(zip::ZipReader reader) : reader_(std::move(reader)) {
        for (const zip::ZipEntry& entry : reader_.entries()) entries_.push_back({entry.raw_name, entry.is_directory()});
    }

    const std::vector<DocxArchiveEntry>& entries() const override { return entries_; }

    std::expected<std::string, std::string> read(std::size_t index, std::uint64_t limit) const override {
        auto bytes = reader_.read(index, limit);
        if (!bytes) return std::unexpected(std::move(bytes.error().message));
        return std::move(*bytes);
    }

private:
    zip::ZipReader reader_;
    std::vector<DocxArchiveEntry> entries_;
};

std::expected<std::unique_ptr<DocxArchive>, std::string> open_zip(std::string_view bytes) {
    auto reader = zip::ZipReader::open_bytes(std::string(bytes));
    if (!reader) return std::unexpected(std::move(reader.error().message));
    return std::make_unique<ZipPackageArchive>(std::move(*reader));
}

// The node's value and, for a container, its children; the JSON reader
// bounds the nesting, and so this recursion.
DocxJson json_value(const json::JsonDocument& doc, std::uint32_t id) {
    DocxJson out;
    const json::JsonScalar scalar = doc.value(id);
    switch (doc.kind(id)) {
        case json::JsonKind::Object: out.kind = DocxJson::Kind::Object; break;
        case json::JsonKind::Array: out.kind = DocxJson::Kind::Array; break;
        case json::JsonKind::String:
            out.kind = DocxJson::Kind::String;
            out.text = std::string(doc.text_of(scalar));
            break;
        case json::JsonKind::Number:
            out.kind = DocxJson::Kind::Number;
            out.text = scalar.tag == json::ScalarTag::Int ? std::to_string(static_cast<std::int64_t>(scalar.bits))
                                                          : format_float(std::bit_cast<double>(scalar.bits));
            break;
        case json::JsonKind::Boolean:
            out.kind = DocxJson::Kind::Boolean;
            out.text = scalar.bits != 0 ? "true" : "false";
            break;
        case json::JsonKind::Null:
            out.kind = DocxJson::Kind::Null;
            out.text = "null";
            break;
    }
    if (doc.is_container(id)) {
        const bool object = doc.kind(id) == json::JsonKind::Object;
        for (std::uint32_t child : doc.children(id))
            out.members.push_back({object ? doc.name_text(child) : std::string(), json_value(doc, child)});
    }
    return out;
}

std::optional<DocxJson> parse_json(std::string_view text) {
    auto doc = json::read_json(text, false);
    if (!doc || doc->size() == 0) return std::nullopt;
    return json_value(*doc, 0);
}

constexpr DocxPlatform kPlatform{open_zip, parse_json};

}  // namespace

const DocxPlatform& docx_platform() { return kPlatform; }

std::expected<std::pair<VemraDocument, std::vector<MediaFile>>, VemraError> import_docx_parts(std::string_view bytes) {
    return import_docx_parts_with(bytes, kPlatform);
}

std::expected<VemraDocument, VemraError> import_docx(std::string_view bytes) {
    auto parts = import_docx_parts(bytes);
    if (!parts) return std::unexpected(std::move(parts.error()));
    return std::move(parts->first);
}

}  // namespace tolvo::vemra
