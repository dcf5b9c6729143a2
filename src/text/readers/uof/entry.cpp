// The UOF reader's entry: the XML text of a single document or of the
// package member that holds it, the three passes over it, and the model.
#include <algorithm>
#include <array>

#include "core/encoding/encoding.h"
#include "core/text/white_space.h"
#include "formats/xml/helpers.h"
#include "text/readers/package/package.h"
#include "text/readers/uof/parts.h"

namespace tolvo {

namespace {

// The root marker is sought only this far into a text.
constexpr std::size_t kMarkerReach = 4096;

bool has_root_marker(std::string_view text) {
    const std::string_view head = text.substr(0, kMarkerReach);
    return head.find(":UOF") != std::string_view::npos || head.find("<UOF") != std::string_view::npos;
}

UofError document_error(std::string message) { return UofError{UofError::Kind::Document, {}, std::move(message)}; }
UofError package_error(std::string message) { return UofError{UofError::Kind::Package, {}, std::move(message)}; }

// Invalid sequences become U+FFFD; a leading byte-order mark stays.
std::string lossy_utf8_keeping_bom(std::string_view bytes) {
    if (is_utf8(bytes)) return std::string(bytes);
    std::string text = decode_with_label(bytes, "utf-8").value_or(std::string());
    if (bytes.starts_with("\xEF\xBB\xBF") && !text.starts_with("\xEF\xBB\xBF")) text.insert(0, "\xEF\xBB\xBF");
    return text;
}

bool is_candidate(std::string_view name) { return name.ends_with(".xml") || name.ends_with(".uot"); }

bool is_preferred(std::string_view name) {
    constexpr std::array<std::string_view, 3> kPreferred{"uof.xml", "content.xml", "document.xml"};
    const std::size_t slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    return std::find(kPreferred.begin(), kPreferred.end(), last) != kPreferred.end();
}

std::expected<std::string, UofError> load_package(std::string_view bytes) {
    std::expected<DocumentPackage, zip::ZipError> opened = DocumentPackage::open(bytes, std::nullopt);
    if (!opened) return std::unexpected(package_error(std::move(opened.error().message)));
    std::vector<std::string> candidates;
    for (const std::string& name : opened->names())
        if (is_candidate(name)) candidates.push_back(name);
    std::stable_partition(candidates.begin(), candidates.end(), [](const std::string& n) { return is_preferred(n); });
    // Every member read counts against the package's shared bound, so a
    // package of many large candidates is passed over, not inflated whole.
    for (const std::string& name : candidates) {
        std::expected<std::optional<std::string>, PackageReadError> data = opened->bytes(name);
        if (!data) continue;
        if (!*data)
            return std::unexpected(package_error("member " + name +
                                                 " cannot be opened (encrypted, or an unsupported compression method)"));
        if (!is_utf8(**data)) continue;
        if (has_root_marker(**data)) return std::move(**data);
    }
    return std::unexpected(document_error("the package holds no UOF document"));
}

}  // namespace

std::string UofError::display() const {
    switch (kind) {
    case Kind::Document:
        return "not a UOF document: " + message;
    case Kind::Package:
        return "not a UOF package: " + message;
    case Kind::Xml:
        break;
    }
    return context + ": " + message;
}

std::expected<std::string, UofError> load_uof_xml(std::string_view bytes) {
    if (bytes.starts_with("PK")) return load_package(bytes);
    std::string text = lossy_utf8_keeping_bom(bytes);
    if (!has_root_marker(text)) return std::unexpected(document_error("the root is not uof:UOF"));
    return text;
}

bool sniff_uof(std::string_view bytes) { return load_uof_xml(bytes).has_value(); }

std::expected<std::pair<std::vector<DraftBlock>, DocumentMeta>, UofError> read_uof_document(std::string_view text) {
    std::expected<uof::UofSets, UofError> sets = uof::read_uof_sets(text);
    if (!sets) return std::unexpected(std::move(sets.error()));
    std::expected<DocumentMeta, UofError> meta = uof::read_uof_metadata(text);
    if (!meta) return std::unexpected(std::move(meta.error()));
    std::expected<std::vector<DraftBlock>, UofError> blocks = uof::read_uof_body(text, *sets);
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    return std::pair{std::move(*blocks), std::move(*meta)};
}

std::expected<TextModel, UofError> read_uof_text(std::string_view bytes, const std::optional<std::string>&) {
    std::expected<std::string, UofError> text = load_uof_xml(bytes);
    if (!text) return std::unexpected(std::move(text.error()));
    auto document = read_uof_document(*text);
    if (!document) return std::unexpected(std::move(document.error()));
    TextModel model = TextModel::build(std::move(document->first));
    model.set_meta(std::move(document->second));
    return model;
}

namespace uof {

UofError xml_error(const Reader& reader, std::string_view context) {
    return UofError{UofError::Kind::Xml, std::string(context), reader.error().text()};
}

std::optional<std::string> uof_attribute(const Reader& reader, std::string_view local) {
    return xml::local_attribute_value(reader.attributes(), local);
}

std::optional<std::uint8_t> read_level(std::string_view text) {
    return xml::small_number(std::string(trim_white_space(text)));
}

}  // namespace uof

}  // namespace tolvo
