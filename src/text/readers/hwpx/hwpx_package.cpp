// The HWPX package: the container file naming the package file, the
// package file's manifest and metadata, the header and the sections in the
// order of the numbers in their names.
#include <algorithm>
#include <unordered_set>

#include "core/encoding/encoding.h"
#include "core/text/white_space.h"
#include "text/readers/hwpx/hwpx.h"
#include "text/readers/package/package.h"

namespace tolvo::hwp {

namespace {

constexpr std::string_view kContainer = "META-INF/container.xml";
constexpr std::string_view kDefaultPackageFile = "Contents/content.hpf";
constexpr std::string_view kPackageMediaType = "application/hwpml-package+xml";

using HwpxPackageKind = HwpxCursor::Kind;

// A member's text: none when it is absent, unreadable or not UTF-8.
std::optional<std::string> read_hwpx_member(DocumentPackage& package, std::string_view name) {
    std::expected<std::optional<std::string>, PackageReadError> bytes = package.bytes(name);
    if (!bytes || !*bytes || !is_utf8(**bytes)) return std::nullopt;
    return std::move(**bytes);
}

struct Archive {
    DocumentPackage package;
    std::unordered_set<std::string> names;
};

std::string resolve_hwpx_href(const Archive& archive, std::string_view directory, std::string_view href) {
    while (href.starts_with('/')) href.remove_prefix(1);
    if (archive.names.contains(std::string(href)) || directory.empty()) return std::string(href);
    return std::string(directory) + "/" + std::string(href);
}

std::string package_file_path(Archive& archive) {
    const std::optional<std::string> container = read_hwpx_member(archive.package, kContainer);
    if (!container) return std::string(kDefaultPackageFile);
    HwpxCursor cursor(*container);
    HwpxCursor::Node node;
    std::optional<std::string> fallback;
    while (cursor.next(node) && node.kind != HwpxPackageKind::End) {
        if ((node.kind != HwpxPackageKind::Start && node.kind != HwpxPackageKind::Empty) || node.name != "rootfile") continue;
        std::optional<std::string> path = cursor.attribute("full-path");
        if (!path) return std::string(kDefaultPackageFile);
        if (cursor.attribute("media-type") == kPackageMediaType) return std::move(*path);
        if (!fallback) fallback = std::move(path);
    }
    return fallback ? std::move(*fallback) : std::string(kDefaultPackageFile);
}

struct ManifestItem {
    std::string id;
    std::string href;
};

struct SectionRef {
    std::uint32_t number = 0;
    std::string href;
};

std::optional<std::uint32_t> hwpx_package_section_number(std::string_view href) {
    const std::size_t slash = href.rfind('/');
    std::string_view name = slash == std::string_view::npos ? href : href.substr(slash + 1);
    if (!name.starts_with("section") || !name.ends_with(".xml") || name.size() < 11) return std::nullopt;
    name = name.substr(7, name.size() - 11);
    const std::optional<std::uint64_t> number = hwpx_unsigned(name, UINT32_MAX);
    if (!number) return std::nullopt;
    return static_cast<std::uint32_t>(*number);
}

}  // namespace

std::expected<HwpxPackage, HwpxError> read_hwpx_package(std::string_view bytes) {
    std::expected<DocumentPackage, zip::ZipError> opened = DocumentPackage::open(bytes, std::nullopt);
    if (!opened) return std::unexpected(HwpxError{HwpxError::Kind::Zip, {}, opened.error().message});
    Archive archive{std::move(*opened), {}};
    for (const std::string& name : archive.package.names()) archive.names.insert(name);

    const std::string path = package_file_path(archive);
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::optional<std::string> package_file = read_hwpx_member(archive.package, path);
    if (!package_file)
        return std::unexpected(HwpxError{HwpxError::Kind::Message, {}, "no " + path + " (the OWPML package file)"});

    HwpxPackage result;
    std::vector<ManifestItem> manifest;
    {
        HwpxCursor cursor(*package_file);
        HwpxCursor::Node node;
        std::optional<std::string> key;
        while (true) {
            if (!cursor.next(node)) return std::unexpected(HwpxError{HwpxError::Kind::Xml, "content.hpf", cursor.error_text()});
            if (node.kind == HwpxPackageKind::End) break;
            if (node.kind == HwpxPackageKind::Text) {
                const std::string_view text = trim_white_space(node.text);
                if (key && !text.empty()) result.meta_pairs.emplace_back(*key, std::string(text));
                continue;
            }
            if (node.kind == HwpxPackageKind::EndTag) {
                key.reset();
            } else if (node.name == "item") {
                std::optional<std::string> id = cursor.attribute("id");
                std::optional<std::string> href = cursor.attribute("href");
                if (id && href) manifest.push_back(ManifestItem{std::move(*id), std::move(*href)});
            } else if (node.name == "meta") {
                key = cursor.attribute("name");
            } else if (node.name == "title" || node.name == "language") {
                key = std::string(node.name);
            } else {
                key.reset();
            }
        }
    }

    std::string header_name = "Contents/header.xml";
    for (const ManifestItem& item : manifest) {
        if (item.id != "header" && !item.href.ends_with("header.xml")) continue;
        header_name = resolve_hwpx_href(archive, directory, item.href);
        break;
    }
    result.header = read_hwpx_member(archive.package, header_name).value_or("");

    std::vector<SectionRef> sections;
    for (const ManifestItem& item : manifest)
        if (const std::optional<std::uint32_t> number = hwpx_package_section_number(item.href)) sections.push_back(SectionRef{*number, item.href});
    if (sections.empty()) sections.push_back(SectionRef{0, "Contents/section0.xml"});
    std::stable_sort(sections.begin(), sections.end(), [](const SectionRef& a, const SectionRef& b) {
        if (a.number != b.number) return a.number < b.number;
        return a.href < b.href;
    });
    for (const SectionRef& section : sections)
        if (std::optional<std::string> text = read_hwpx_member(archive.package, resolve_hwpx_href(archive, directory, section.href)))
            result.sections.push_back(std::move(*text));
    return result;
}

std::expected<TextModel, HwpxError> read_hwpx_text(std::string_view bytes) {
    std::expected<HwpxPackage, HwpxError> package = read_hwpx_package(bytes);
    if (!package) return std::unexpected(std::move(package.error()));
    std::expected<std::vector<DraftBlock>, HwpxError> blocks = read_hwpx_body(*package);
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    TextModel model = TextModel::build(std::move(*blocks));
    model.set_meta(meta_from_pairs(package->meta_pairs));
    return model;
}

}  // namespace tolvo::hwp
