#include "relational/xlsx/xml_walk.h"

#include "core/text/utf8.h"

namespace tolvo::workbook_xml {

bool next_event(xml::Reader& reader, xml::Event& event) {
    if (!reader.next(event)) return false;
    if (event.kind != xml::EventKind::End || reader.depth() == 0) return true;
    reader.fail("the element '" + std::string(reader.innermost_open()) + "' is not closed", event.at);
    return false;
}

std::string_view local_name(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

namespace {

std::optional<std::string> attribute_where(const xml::Reader& reader, std::string_view name, bool qualified) {
    for (const xml::Attribute& a : reader.attributes()) {
        if ((qualified ? a.name : local_name(a.name)) != name) continue;
        std::string out;
        if (xml::append_attribute_value(out, a.raw_value)) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> attribute(const xml::Reader& reader, std::string_view name) {
    return attribute_where(reader, name, false);
}

std::optional<std::string> qualified_attribute(const xml::Reader& reader, std::string_view name) {
    return attribute_where(reader, name, true);
}

bool append_text(std::string& out, const xml::Event& event) {
    switch (event.kind) {
    case xml::EventKind::Text: xml::append_normalised_text(out, event.text); return true;
    case xml::EventKind::CData: out.append(event.text); return true;
    case xml::EventKind::Reference:
        if (event.code_point != 0) {
            append_utf8(out, event.code_point);
            return true;
        }
        if (std::optional<char> c = xml::predefined_entity(event.name)) {
            out.push_back(*c);
            return true;
        }
        return false;
    default: return true;
    }
}

std::string failure(std::string_view part, const xml::Reader& reader) {
    return std::string(part) + ": " + reader.error().text();
}

}  // namespace tolvo::workbook_xml
