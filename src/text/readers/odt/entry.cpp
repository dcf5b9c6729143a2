// The OpenDocument reader's entry: a package's members (or a flat document)
// as texts, the body as drafts, laid out, with the metadata attached.
#include <array>

#include "core/syntax/token.h"
#include "core/text/white_space.h"
#include "formats/xml/helpers.h"
#include "text/readers/odt/parts.h"
#include "text/readers/package/package.h"

namespace tolvo {

namespace odt {

namespace {

std::expected<std::optional<std::string>, OdtError> read_member_text(DocumentPackage& package, std::string_view name) {
    std::expected<std::optional<std::string>, PackageReadError> text = package.text(name);
    if (!text) return std::unexpected(OdtError{"member " + std::string(name) + ": " + text.error().message});
    return std::move(*text);
}

std::expected<OdtPackage, OdtError> read_odt_package(std::string_view bytes, const std::optional<std::string>& label) {
    if (!bytes.starts_with("PK")) {
        std::expected<std::string, PackageReadError> text = decode_package_text("(flat document)", std::string(bytes), label);
        if (!text) return std::unexpected(OdtError{"member (flat document): " + text.error().message});
        OdtPackage flat{std::move(*text), std::nullopt, std::nullopt};
        flat.meta = flat.content;
        return flat;
    }
    std::expected<DocumentPackage, zip::ZipError> opened = DocumentPackage::open(bytes, label);
    if (!opened)
        return std::unexpected(OdtError{"not an OpenDocument (zip) container: " + opened.error().message});
    DocumentPackage& package = *opened;
    std::expected<std::optional<std::string>, OdtError> mimetype = read_member_text(package, "mimetype");
    if (!mimetype) return std::unexpected(std::move(mimetype.error()));
    if (*mimetype) {
        const std::string_view type = trim_white_space(**mimetype);
        if (!is_text_type(type))
            return std::unexpected(OdtError{"the package's mimetype is " + debug_quote_text(type) + ", not an OpenDocument text"});
    }
    std::expected<std::optional<std::string>, OdtError> content = read_member_text(package, "content.xml");
    if (!content) return std::unexpected(std::move(content.error()));
    if (!*content) return std::unexpected(OdtError{"content.xml is missing \xE2\x80\x94 not an OpenDocument package"});
    std::expected<std::optional<std::string>, OdtError> styles = read_member_text(package, "styles.xml");
    if (!styles) return std::unexpected(std::move(styles.error()));
    std::expected<std::optional<std::string>, OdtError> meta = read_member_text(package, "meta.xml");
    if (!meta) return std::unexpected(std::move(meta.error()));
    return OdtPackage{std::move(**content), std::move(*styles), std::move(*meta)};
}

}  // namespace

bool is_text_type(std::string_view type) {
    constexpr std::array<std::string_view, 3> kTextTypes{
        "application/vnd.oasis.opendocument.text",
        "application/vnd.oasis.opendocument.text-master",
        "application/vnd.sun.xml.writer",
    };
    for (std::string_view t : kTextTypes)
        if (t == type) return true;
    return false;
}

OdtError xml_error(const xml::Reader& reader, std::string_view part) {
    return OdtError{"malformed ODF XML in " + std::string(part) + ": " + reader.error().text()};
}

}  // namespace odt

std::expected<TextModel, OdtError> read_odt_text(std::string_view bytes, const std::optional<std::string>& label) {
    std::expected<odt::OdtPackage, OdtError> package = odt::read_odt_package(bytes, label);
    if (!package) return std::unexpected(std::move(package.error()));
    std::expected<std::vector<DraftBlock>, OdtError> blocks = odt::read_odt_body(*package);
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    TextModel model = TextModel::build(std::move(*blocks));
    model.set_meta(odt::read_odt_meta(package->meta));
    return model;
}

}  // namespace tolvo
