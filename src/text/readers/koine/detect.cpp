#include "text/readers/koine/detect.h"

#include <array>
#include <utility>

#include "core/text/xml_doctype.h"
#include "formats/xml/reader.h"

namespace tolvo {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kNamespaces{{
    {"http://www.tei-c.org/ns/1.0", "tei"},
    {"http://docbook.org/ns/docbook", "docbook"},
    {"http://www.gribuser.ru/xml/fictionbook/2.0", "fb2"},
    {"http://www.bibletechnologies.net/2003/OSIS/namespace", "osis"},
}};

// Tested in this order: the NLM and JATS identifiers before DocBook's and TEI's.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kDoctypeMarks{{
    {"//NLM//", "jats"},
    {"JATS", "jats"},
    {"//OASIS//DTD DocBook", "docbook"},
    {"//TEI", "tei"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kRoots{{
    {"TEI", "tei"},
    {"teiCorpus", "tei"},
    {"usx", "usx"},
    {"book", "docbook"},
    {"osis", "osis"},
    {"proiel", "proiel"},
    {"annotation", "opencorpora"},
    {"FictionBook", "fb2"},
}};

template <std::size_t N>
std::optional<std::string> lookup(const std::array<std::pair<std::string_view, std::string_view>, N>& table,
                                  std::string_view key) {
    for (const auto& [k, value] : table)
        if (k == key) return std::string(value);
    return std::nullopt;
}

// What follows the DOCTYPE keyword of the last declaration before `end`, up
// to its closing '>' (an internal subset in brackets included).
std::optional<std::string_view> doctype_before(std::string_view text, std::size_t end) {
    constexpr std::string_view kKeyword = "<!DOCTYPE";
    const std::size_t at = text.substr(0, end).rfind(kKeyword);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view declaration = text.substr(at, end - at);
    const std::optional<std::size_t> length = xml_doctype_length(declaration);
    return declaration.substr(kKeyword.size(), length ? *length - 1 - kKeyword.size() : std::string_view::npos);
}

// The default namespace the element declares, references replaced.
std::optional<std::string> default_namespace(const xml::Reader& reader) {
    for (const xml::Attribute& attribute : reader.attributes()) {
        if (attribute.name != "xmlns") continue;
        std::string value;
        if (xml::append_attribute_value(value, attribute.raw_value)) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> detect_koine_format(std::string_view text) {
    xml::Reader reader(text);
    xml::Event event;
    while (reader.next(event)) {
        if (event.kind == xml::EventKind::End) return std::nullopt;
        if (event.kind != xml::EventKind::StartTag && event.kind != xml::EventKind::EmptyTag) continue;
        if (std::optional<std::string> space = default_namespace(reader))
            if (std::optional<std::string> key = lookup(kNamespaces, *space)) return key;
        if (std::optional<std::string_view> doctype = doctype_before(text, event.at)) {
            for (const auto& [mark, key] : kDoctypeMarks)
                if (doctype->find(mark) != std::string_view::npos) return std::string(key);
        }
        const std::size_t colon = event.name.find(':');
        const std::string_view local = colon == std::string_view::npos ? event.name : event.name.substr(colon + 1);
        if (local == "html") {
            if (text.find("<ana") != std::string_view::npos) return std::string("rnc");
            return std::nullopt;
        }
        return lookup(kRoots, local);
    }
    return std::nullopt;
}

}  // namespace tolvo
