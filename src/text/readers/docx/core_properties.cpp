// The core properties part ("docProps/core.xml") as the document's metadata.
#include <array>

#include "formats/xml/helpers.h"
#include "text/readers/docx/parts.h"

namespace tolvo::docx {

namespace {

struct Property {
    std::string_view element;
    std::string_view key;
};

constexpr std::array<Property, 9> kProperties{{
    {"dc:title", "title"},
    {"dc:subject", "subject"},
    {"dc:creator", "author"},
    {"dc:description", "description"},
    {"cp:keywords", "keywords"},
    {"cp:category", "category"},
    {"dc:language", "lang"},
    {"dcterms:created", "created"},
    {"dcterms:modified", "modified"},
}};

void store(DocumentMeta& meta, const Property& property, const std::string& value) {
    meta.set(property.key, value);
    const std::string_view e = property.element;
    if (e == "dc:title") meta.title = value;
    else if (e == "dc:subject" && !meta.category) meta.category = value;
    else if (e == "dc:creator") meta.author = value;
    else if (e == "dc:description") meta.description = value;
    else if (e == "cp:category") meta.category = value;
    else if (e == "cp:keywords") {
        std::size_t from = 0;
        while (from <= value.size()) {
            const std::size_t cut = value.find_first_of(";,", from);
            const std::size_t end = cut == std::string::npos ? value.size() : cut;
            meta.add_keyword(std::string_view(value).substr(from, end - from));
            from = end + 1;
        }
    }
}

}  // namespace

std::expected<DocumentMeta, DocxError> read_docx_core_properties(std::string_view bytes,
                                                                  const std::optional<std::string>& label) {
    std::expected<DocumentPackage, DocxError> package = open_docx_package(bytes, label);
    if (!package) return std::unexpected(std::move(package.error()));
    std::expected<std::optional<std::string>, DocxError> text = read_member_text(*package, "docProps/core.xml");
    if (!text) return std::unexpected(std::move(text.error()));
    DocumentMeta meta;
    if (!*text) return meta;
    xml::Reader reader(**text, xml::References::Lenient);
    xml::Event event;
    const Property* current = nullptr;
    std::string buffer;
    while (reader.next(event) && event.kind != xml::EventKind::End) {
        switch (event.kind) {
            case xml::EventKind::StartTag:
                for (const Property& p : kProperties) {
                    if (p.element == event.name) {
                        current = &p;
                        buffer.clear();
                    }
                }
                break;
            case xml::EventKind::Text:
                if (current) xml::append_normalised_text(buffer, event.text);
                break;
            case xml::EventKind::Reference:
                if (current) xml::append_reference(buffer, event);
                break;
            case xml::EventKind::EndTag:
                if (current) {
                    const std::string value = normalize_space(buffer);
                    if (!value.empty()) store(meta, *current, value);
                    current = nullptr;
                }
                break;
            default: break;
        }
    }
    return meta;
}

}  // namespace tolvo::docx
