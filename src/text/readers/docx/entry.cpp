// The Word reader's entry: the package members read in a fixed order into
// one list of drafts, laid out, with the core properties as metadata.
#include <algorithm>

#include "formats/xml/helpers.h"
#include "core/ooxml/package.h"
#include "text/readers/docx/parts.h"

namespace tolvo {

namespace docx {

namespace {

constexpr std::string_view kBibliographyNamespace = "/officeDocument/2006/bibliography";

std::vector<std::string> bibliography_items(const DocumentPackage& package) {
    std::vector<std::string> names;
    for (const std::string& name : package.names())
        if (name.starts_with("customXml/item") && name.ends_with(".xml")) names.push_back(name);
    std::stable_sort(names.begin(), names.end());
    return names;
}

std::expected<std::vector<DraftBlock>, DocxError> read_docx_package(std::string_view bytes,
                                                                    const std::optional<std::string>& label) {
    std::expected<DocumentPackage, DocxError> opened = open_docx_package(bytes, label);
    if (!opened) return std::unexpected(std::move(opened.error()));
    DocumentPackage& package = *opened;
    auto member = [&](std::string_view name) { return read_member_text(package, name); };

    // The main document and its parts are found through the package's relationships; a
    // package that lacks them has them at the usual names.
    // Package relationships that cannot be read count as absent: the usual names still serve.
    const std::expected<std::optional<std::string>, DocxError> root_rels = member("_rels/.rels");
    const auto has_part = [&](std::string_view name) {
        return std::ranges::find(package.names(), name) != package.names().end();
    };
    const std::string main = ooxml::main_part_name(root_rels.value_or(std::nullopt), "word/document.xml", has_part);
    std::expected<std::optional<std::string>, DocxError> rels_text = member(ooxml::relationships_part_name(main));
    if (!rels_text) return std::unexpected(std::move(rels_text.error()));
    const std::vector<ooxml::PackageRelationship> main_rels =
        *rels_text ? ooxml::read_package_relationships(**rels_text) : std::vector<ooxml::PackageRelationship>{};
    auto part = [&](std::string_view type, std::string_view usual) {
        return ooxml::related_part(main_rels, main, type).value_or(std::string(usual));
    };

    std::expected<std::optional<std::string>, DocxError> styles_text = member(part("styles", "word/styles.xml"));
    if (!styles_text) return std::unexpected(std::move(styles_text.error()));
    const StyleTable styles = *styles_text ? read_docx_styles(**styles_text) : StyleTable{};
    std::expected<std::optional<std::string>, DocxError> numbering_text = member(part("numbering", "word/numbering.xml"));
    if (!numbering_text) return std::unexpected(std::move(numbering_text.error()));
    const NumberingTables numbering = *numbering_text ? read_docx_numbering(**numbering_text) : NumberingTables{};
    const std::string footnotes_name = part("footnotes", "word/footnotes.xml");
    std::expected<std::optional<std::string>, DocxError> footnotes = member(footnotes_name);
    if (!footnotes) return std::unexpected(std::move(footnotes.error()));
    const std::string endnotes_name = part("endnotes", "word/endnotes.xml");
    std::expected<std::optional<std::string>, DocxError> endnotes = member(endnotes_name);
    if (!endnotes) return std::unexpected(std::move(endnotes.error()));
    const RelationshipTable relationships = *rels_text ? read_relationships(**rels_text) : RelationshipTable{};
    std::expected<std::optional<std::string>, DocxError> document = member(main);
    if (!document) return std::unexpected(std::move(document.error()));
    if (!*document) return std::unexpected(DocxError{main + " is missing \xE2\x80\x94 not a Word document"});

    std::vector<DraftBlock> sources;
    for (const std::string& name : bibliography_items(package)) {
        std::expected<std::optional<std::string>, DocxError> item = member(name);
        if (!item) return std::unexpected(std::move(item.error()));
        if (!*item || (*item)->find(kBibliographyNamespace) == std::string::npos) continue;
        for (DraftBlock& bib : read_docx_bibliography(**item)) sources.push_back(std::move(bib));
    }

    std::expected<std::vector<DraftBlock>, DocxError> blocks = read_docx_body(**document, main, styles, numbering, relationships);
    if (!blocks) return blocks;
    document->reset();
    for (DraftBlock& bib : sources) blocks->push_back(std::move(bib));
    if (*footnotes) {
        if (auto read = read_docx_notes(**footnotes, footnotes_name, "w:footnote", 0, *blocks); !read)
            return std::unexpected(std::move(read.error()));
    }
    if (*endnotes) {
        if (auto read = read_docx_notes(**endnotes, endnotes_name, "w:endnote", 1, *blocks); !read)
            return std::unexpected(std::move(read.error()));
    }
    return blocks;
}

}  // namespace

DocxError xml_error(const xml::Reader& reader, std::string_view member) {
    return DocxError{"malformed OOXML in " + std::string(member) + ": " + reader.error().text()};
}

RelationshipTable read_relationships(std::string_view text) {
    RelationshipTable table;
    xml::Reader reader(text, xml::References::Lenient);
    xml::Event event;
    while (reader.next(event) && event.kind != xml::EventKind::End) {
        if (event.kind != xml::EventKind::StartTag && event.kind != xml::EventKind::EmptyTag) continue;
        if (event.name != "Relationship") continue;
        std::optional<std::string> id = attr(reader, "Id");
        std::optional<std::string> target = attr(reader, "Target");
        if (id && target) table[std::move(*id)] = std::move(*target);
    }
    return table;
}

std::expected<DocumentPackage, DocxError> open_docx_package(std::string_view bytes,
                                                            const std::optional<std::string>& label) {
    std::expected<DocumentPackage, zip::ZipError> package = DocumentPackage::open(bytes, label);
    if (!package) return std::unexpected(DocxError{"not a docx (zip) container: " + package.error().message});
    return std::move(*package);
}

std::expected<std::optional<std::string>, DocxError> read_member_text(DocumentPackage& package, std::string_view name) {
    std::expected<std::optional<std::string>, PackageReadError> text = package.text(name);
    if (!text) return std::unexpected(DocxError{"member " + std::string(name) + ": " + text.error().message});
    // The readers match names by their usual prefixes, whatever the writer bound the namespaces to.
    if (*text)
        if (std::optional<std::string> renamed = ooxml::conventional_prefixes(**text)) **text = std::move(*renamed);
    return std::move(*text);
}

}  // namespace docx

std::expected<TextModel, DocxError> read_docx_text(std::string_view bytes, const std::optional<std::string>& label) {
    std::expected<std::vector<DraftBlock>, DocxError> blocks = docx::read_docx_package(bytes, label);
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    TextModel model = TextModel::build(std::move(*blocks));
    std::expected<DocumentMeta, DocxError> meta = docx::read_docx_core_properties(bytes, label);
    if (!meta) return std::unexpected(std::move(meta.error()));
    model.set_meta(std::move(*meta));
    return model;
}

}  // namespace tolvo
