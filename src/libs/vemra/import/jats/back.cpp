// The back matter: each "ref" becomes one bibliography entry whose fields
// come from its elements, its persons joined into one author field.
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/jats/convert.h"
#include "libs/vemra/import/xml/entities.h"
#include "libs/vemra/nodes/nodes.h"
#include "libs/vemra/text/helpers.h"

namespace tolvo::vemra::jats {
namespace {

struct FieldElement {
    std::string_view element;
    std::string_view field;
};

constexpr FieldElement kFields[] = {
    {"year", "year"},     {"volume", "volume"},       {"fpage", "pages"},         {"lpage", "lpages"},
    {"source", "journal"}, {"publisher-name", "publisher"}, {"article-title", "title"},
};

std::optional<std::string_view> field_of(std::string_view element) {
    for (const FieldElement& f : kFields) {
        if (f.element == element) return f.field;
    }
    return std::nullopt;
}

std::string entry_type(std::string_view publication_type) {
    if (publication_type == "journal") return "article";
    return std::string(publication_type);
}

Result<TextAt> read_person(Tokens tokens, std::size_t start, const std::string& element) {
    std::string surname, given, running;
    for (std::size_t i = start; i < tokens.size();) {
        const XmlToken& token = tokens[i];
        if (is_close_named(token, element)) return TextAt{person_name(running, surname, given, ", ", true), i + 1};
        const auto* open = std::get_if<XmlOpen>(&token);
        if (open && (open->name == "surname" || open->name == "given-names")) {
            auto text = xml_element_text(tokens, i + 1, open->name);
            if (!text) return std::unexpected(std::move(text.error()));
            (open->name == "surname" ? surname : given) = std::move(text->text);
            i = text->next;
            continue;
        }
        const auto* text = std::get_if<XmlText>(&token);
        if (text && element == "string-name") running += trim_white_space(text->text);
        ++i;
    }
    return std::unexpected(jats_error("unterminated <" + element + ">"));
}

// The whole text of a mixed citation, its words joined by single spaces.
Result<TextAt> read_citation_note(Tokens tokens, std::size_t start) {
    std::string text;
    std::size_t depth = 0;
    for (std::size_t i = start; i < tokens.size(); ++i) {
        const XmlToken& token = tokens[i];
        if (std::holds_alternative<XmlOpen>(token)) {
            ++depth;
        } else if (const auto* close = std::get_if<XmlClose>(&token)) {
            if (depth == 0 && close->name == "mixed-citation") {
                std::string note;
                for (std::string_view word : white_space_words(text)) {
                    if (!note.empty()) note += ' ';
                    note += word;
                }
                return TextAt{std::move(note), i + 1};
            }
            if (depth > 0) --depth;
        } else {
            text += decode_xml_entities(std::get<XmlText>(token).text);
        }
    }
    return std::unexpected(jats_error("unterminated <mixed-citation>"));
}

Result<std::size_t> read_ref(Tokens tokens, std::size_t at, std::vector<ParaNode>& entries) {
    auto id = attr_value(std::get<XmlOpen>(tokens[at]), "id");
    if (!id) return std::unexpected(jats_error("ref without id"));
    std::string type = "misc";
    std::vector<std::string> persons;
    std::vector<FieldPair> fields;
    for (std::size_t i = at + 1; i < tokens.size();) {
        const XmlToken& token = tokens[i];
        if (is_close_named(token, "ref")) {
            if (!persons.empty()) {
                std::string authors;
                for (const std::string& person : persons) authors += (authors.empty() ? "" : " and ") + person;
                fields.insert(fields.begin(), FieldPair{"author", std::move(authors)});
            }
            para::SimBlock entry;
            entry.sim = "&";
            entry.edit_lemma().push_back(EndoNode{endo::Text{std::move(*id)}});
            entry.edit_genoses().push_back(std::move(type));
            entry.grammata = refmira_field_blocks(std::move(fields));
            entries.push_back(ParaNode{std::move(entry)});
            return i + 1;
        }
        const auto* open = std::get_if<XmlOpen>(&token);
        Result<TextAt> read = TextAt{"", i + 1};
        if (!open) {
            // passed over
        } else if (auto field = field_of(open->name)) {
            read = xml_element_text(tokens, i + 1, open->name);
            if (read) fields.emplace_back(std::string(*field), read->text);
        } else if (open->name == "name" || open->name == "string-name") {
            read = read_person(tokens, i + 1, open->name);
            if (read) persons.push_back(read->text);
        } else if (open->name == "mixed-citation" || open->name == "element-citation") {
            if (auto publication = xml_attr(open->attrs, "publication-type")) type = entry_type(*publication);
            if (open->name == "mixed-citation") {
                read = read_citation_note(tokens, i + 1);
                if (read) fields.emplace_back("note", read->text);
            }
        }
        if (!read) return std::unexpected(std::move(read.error()));
        i = read->next;
    }
    return std::unexpected(jats_error("unterminated <ref>"));
}

}  // namespace

Result<std::size_t> read_jats_back(Tokens tokens, std::size_t start, std::vector<ParaNode>& entries) {
    for (std::size_t i = start; i < tokens.size();) {
        if (is_close_named(tokens[i], "back")) return i + 1;
        const auto* open = std::get_if<XmlOpen>(&tokens[i]);
        if (!open || open->name != "ref") {
            ++i;
            continue;
        }
        auto next = read_ref(tokens, i, entries);
        if (!next) return std::unexpected(std::move(next.error()));
        i = *next;
    }
    return std::unexpected(jats_error("unterminated <back>"));
}

}  // namespace tolvo::vemra::jats
