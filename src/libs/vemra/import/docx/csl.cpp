// Zotero's and Mendeley's citations: the CSL JSON after the add-in prefix
// gives the keys of the citation and, for each key new to the document, its
// bibliography entry.
#include <utility>

#include "libs/vemra/import/docx/context.h"

namespace tolvo::vemra::docx {
namespace {

using Kind = DocxJson::Kind;

// The first member of that name of an object.
const DocxJson* member(const DocxJson* object, std::string_view name) {
    if (object == nullptr || object->kind != Kind::Object) return nullptr;
    for (const DocxJsonMember& entry : object->members) {
        if (entry.name == name) return &entry.value;
    }
    return nullptr;
}

std::optional<std::string> string_value(const DocxJson* value) {
    if (value == nullptr || value->kind != Kind::String) return std::nullopt;
    return value->text;
}

// A scalar as its text: a string as it is, a number in decimal, a literal
// as written; none for a container.
std::optional<std::string> scalar_text(const DocxJson* value) {
    if (value == nullptr || value->kind == Kind::Object || value->kind == Kind::Array) return std::nullopt;
    return value->text;
}

std::optional<std::string> text_field(const DocxJson* object, std::string_view name) {
    const DocxJson* value = member(object, name);
    if (value == nullptr || (value->kind != Kind::String && value->kind != Kind::Number)) return std::nullopt;
    return value->text;
}

std::optional<std::string> name_text(const DocxJson& person) {
    if (auto family = string_value(member(&person, "family"))) {
        if (auto given = string_value(member(&person, "given"))) return *family + ", " + *given;
        return family;
    }
    return string_value(member(&person, "literal"));
}

std::optional<std::string> name_list(const DocxJson* object, std::string_view name) {
    const DocxJson* list = member(object, name);
    if (list == nullptr || list->kind != Kind::Array) return std::nullopt;
    std::optional<std::string> out;
    for (const DocxJsonMember& item : list->members) {
        auto text = name_text(item.value);
        if (!text) continue;
        out = out ? *out + " and " + *text : *text;
    }
    return out;
}

const DocxJson* first_item(const DocxJson* array) {
    if (array == nullptr || array->kind != Kind::Array || array->members.empty()) return nullptr;
    return &array->members.front().value;
}

std::string entry_type(std::string_view type) {
    if (type == "book" || type == "report") return std::string(type);
    if (type == "article" || type == "article-journal" || type == "article-magazine" || type == "article-newspaper")
        return "article";
    if (type == "chapter") return "incollection";
    if (type == "paper-conference") return "inproceedings";
    if (type == "webpage" || type == "post-weblog") return "online";
    return "misc";
}

ParaNode csl_entry(const DocxJson& data, const std::string& key) {
    const std::string type = entry_type(text_field(&data, "type").value_or(""));
    FieldList fields;
    fields.emplace_back("author", name_list(&data, "author"));
    fields.emplace_back("editor", name_list(&data, "editor"));
    constexpr std::pair<std::string_view, std::string_view> kTextFields[] = {
        {"title", "title"},   {"container-title", "journal"}, {"publisher", "publisher"}, {"publisher-place", "location"},
        {"volume", "volume"}, {"issue", "number"},            {"page", "pages"},          {"edition", "edition"},
        {"URL", "url"},       {"DOI", "doi"}};
    for (auto [csl, field] : kTextFields) {
        const bool chapter_container = type == "incollection" && field == "journal";
        fields.emplace_back(chapter_container ? "booktitle" : field, text_field(&data, csl));
    }
    fields.emplace_back("year", scalar_text(first_item(first_item(member(member(&data, "issued"), "date-parts")))));
    return make_bibliography_entry(key, type, std::move(fields));
}

// The item's key before normalisation.
std::optional<std::string> raw_key(const DocxJson& item, const DocxJson* data) {
    if (auto key = string_value(member(data, "citation-key"))) return key;
    if (const DocxJson* id = member(&item, "id")) return scalar_text(id);
    return scalar_text(member(data, "id"));
}

// What names the work an item cites, with the text a key can be made of: its first URI, else
// its DOI, else its title and year; none when the item says none of them.
std::optional<std::pair<std::string, std::string>> cited_work(const DocxJson& item, const DocxJson* data) {
    if (auto uri = string_value(first_item(member(&item, "uris")))) return std::pair{"uri " + *uri, *uri};
    if (auto doi = text_field(data, "DOI")) return std::pair{"doi " + *doi, *doi};
    if (auto title = text_field(data, "title")) {
        const std::string year =
            scalar_text(first_item(first_item(member(member(data, "issued"), "date-parts")))).value_or("");
        return std::pair{"title " + *title + "\n" + year, *title + " " + year};
    }
    return std::nullopt;
}

// The key of an item whose raw key gives `key`: the same key for the same work; a key that
// stands for another work already gives way to one made of what names this work.
std::string work_key(DocxContext& context, std::string key, const DocxJson& item, const DocxJson* data) {
    const auto work = cited_work(item, data);
    if (!work) return key;
    if (const auto known = context.work_keys.find(work->first); known != context.work_keys.end()) return known->second;
    if (const auto taken = context.key_works.find(key); taken != context.key_works.end()) {
        const std::string base = citation_key_slug(work->second);
        key = base.empty() ? key : base;
        for (std::size_t n = 2; context.key_works.contains(key) || context.cited_keys.contains(key); ++n)
            key = (base.empty() ? taken->first : base) + "-" + std::to_string(n);
    }
    context.key_works.emplace(key, work->first);
    context.work_keys.emplace(work->first, key);
    return key;
}

}  // namespace

std::vector<std::string> parse_csl_citation(DocxContext& context, std::string_view text) {
    std::vector<std::string> keys;
    const std::optional<DocxJson> parsed = context.platform.parse_json(text);
    if (!parsed) return keys;
    const DocxJson* items = member(&*parsed, "citationItems");
    if (items == nullptr || items->kind != Kind::Array) return keys;
    for (const DocxJsonMember& entry : items->members) {
        const DocxJson& item = entry.value;
        const DocxJson* data = member(&item, "itemData");
        auto raw = raw_key(item, data);
        if (!raw) continue;
        std::string key = citation_key_slug(*raw);
        if (key.empty()) continue;
        key = work_key(context, std::move(key), item, data);
        if (data != nullptr && !context.cited_keys.contains(key)) add_cited_entry(context, key, csl_entry(*data, key));
        keys.push_back(std::move(key));
    }
    return keys;
}

}  // namespace tolvo::vemra::docx
