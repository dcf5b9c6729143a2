// Document metadata from the Dublin Core and meta elements, wherever they
// stand; a malformed text keeps what was found before the fault.
#include <array>

#include "formats/xml/helpers.h"
#include "text/readers/odt/parts.h"

namespace tolvo::odt {

namespace {

struct MetaElement {
    std::string_view name;
    std::string_view key;
};

constexpr std::array<MetaElement, 9> kElements{{
    {"dc:title", "title"},
    {"dc:description", "description"},
    {"dc:subject", "subject"},
    {"dc:creator", "author"},
    {"meta:initial-creator", "author"},
    {"dc:language", "lang"},
    {"meta:keyword", "keywords"},
    {"meta:creation-date", "created"},
    {"dc:date", "modified"},
}};

void store(DocumentMeta& meta, std::string_view element, std::string_view key, const std::string& value) {
    meta.set(key, value);
    if (element == "dc:title") meta.title = value;
    else if (element == "dc:description") meta.description = value;
    else if (element == "dc:subject" && !meta.category) meta.category = value;
    else if (key == "author" && !meta.author) meta.author = value;
    else if (element == "meta:keyword") meta.add_keyword(value);
}

}  // namespace

DocumentMeta read_odt_meta(const std::optional<std::string>& text) {
    DocumentMeta meta;
    if (!text) return meta;
    xml::Reader reader(*text, xml::References::Lenient);
    xml::Event e;
    const MetaElement* current = nullptr;
    std::string collected;
    while (reader.next(e) && e.kind != xml::EventKind::End) {
        if (e.kind == xml::EventKind::StartTag) {
            for (const MetaElement& m : kElements)
                if (m.name == e.name) current = &m, collected.clear();
        } else if (current && e.kind == xml::EventKind::Text) {
            collected.append(e.text);
        } else if (current && e.kind == xml::EventKind::Reference) {
            xml::append_reference(collected, e);
        } else if (current && e.kind == xml::EventKind::EndTag) {
            const std::string value = normalize_space(collected);
            if (!value.empty()) store(meta, current->name, current->key, value);
            current = nullptr;
        }
    }
    return meta;
}

}  // namespace tolvo::odt
