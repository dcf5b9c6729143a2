// Zotero's and Mendeley's citations: the CSL JSON after the add-in prefix
// gives the keys of the citation and, for each key new to the document, its
// bibliography entry.
#include <algorithm>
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

// What names the work an item cites: its first URI, its DOI, its title and year.
CitedWork cited_work(const DocxJson& item, const DocxJson* data) {
    CitedWork work;
    work.uri = string_value(first_item(member(&item, "uris")));
    work.doi = text_field(data, "DOI");
    if (auto title = text_field(data, "title"))
        work.title_year =
            *title + "\n" + scalar_text(first_item(first_item(member(member(data, "issued"), "date-parts")))).value_or("");
    return work;
}

// Two citations cite the same work when the first of URI, DOI, title and year that both give
// is the same: one citation of a work may carry its URI and another only its DOI.
bool same_work(const CitedWork& a, const CitedWork& b) {
    if (a.uri && b.uri) return *a.uri == *b.uri;
    if (a.doi && b.doi) return *a.doi == *b.doi;
    if (a.title_year && b.title_year) return *a.title_year == *b.title_year;
    return false;
}

void fill_missing(CitedWork& known, const CitedWork& more) {
    if (!known.uri) known.uri = more.uri;
    if (!known.doi) known.doi = more.doi;
    if (!known.title_year) known.title_year = more.title_year;
}

// The key of an item whose raw key gives `key`: the same key for the same work; a key that
// stands for another work already gives way to one made of what names this work (its URI,
// else its DOI, else its title and year).
std::string work_key(DocxContext& context, std::string key, const DocxJson& item, const DocxJson* data) {
    const CitedWork work = cited_work(item, data);
    if (!work.uri && !work.doi && !work.title_year) return key;
    for (auto& [known_key, known] : context.cited_works) {
        if (!same_work(known, work)) continue;
        fill_missing(known, work);
        return known_key;
    }
    auto key_taken = [&](std::string_view candidate) {
        for (const auto& [known_key, known] : context.cited_works)
            if (known_key == candidate) return true;
        return false;
    };
    if (key_taken(key)) {
        std::string named = work.uri ? *work.uri : work.doi ? *work.doi : *work.title_year;
        std::replace(named.begin(), named.end(), '\n', ' ');
        const std::string base = citation_key_slug(named);
        const std::string taken = key;
        key = base.empty() ? key : base;
        for (std::size_t n = 2; key_taken(key) || context.cited_keys.contains(key); ++n)
            key = (base.empty() ? taken : base) + "-" + std::to_string(n);
    }
    context.cited_works.emplace_back(key, work);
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
