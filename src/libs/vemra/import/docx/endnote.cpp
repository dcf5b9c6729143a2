// EndNote's citations: the records of its XML after the add-in prefix give
// the keys (first author's surname and year) and the bibliography entries;
// and the entry builder that every citation reader and Word's sources use.
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/docx/context.h"
#include "libs/vemra/import/xml/tokenizer.h"
#include "libs/vemra/nodes/nodes.h"
#include "libs/vemra/text/helpers.h"

namespace tolvo::vemra::docx {
namespace {

// The collapsed, trimmed, non-empty texts of every element of that name,
// nested same-named elements read as part of the outer one.
std::vector<std::string> element_texts(Tokens tokens, std::string_view name) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const XmlOpen* open = as_open(tokens[i]);
        if (open == nullptr || open->name != name || open->self_closing) continue;
        auto [text, next] = element_text(tokens, i + 1, name);
        std::string collapsed(trim_white_space(collapse_white_space(text)));
        if (!collapsed.empty()) out.push_back(std::move(collapsed));
        i = next - 1;
    }
    return out;
}

std::optional<std::string> first_text(Tokens record, std::string_view name) {
    std::vector<std::string> texts = element_texts(record, name);
    if (texts.empty()) return std::nullopt;
    return std::move(texts.front());
}

std::string endnote_entry_type(std::string_view ref_type) {
    if (ref_type == "17" || ref_type == "Journal Article") return "article";
    if (ref_type == "6" || ref_type == "Book") return "book";
    if (ref_type == "5" || ref_type == "Book Section") return "incollection";
    if (ref_type == "47" || ref_type == "Conference Paper") return "inproceedings";
    if (ref_type == "27" || ref_type == "Report") return "report";
    if (ref_type == "12" || ref_type == "Web Page") return "online";
    return "misc";
}

ParaNode record_entry(Tokens record, const std::string& key, const std::vector<std::string>& authors) {
    FieldList fields;
    std::optional<std::string> joined;
    for (const std::string& author : authors) joined = joined ? *joined + " and " + author : author;
    fields.emplace_back("author", std::move(joined));
    constexpr std::pair<std::string_view, std::string_view> kFields[] = {
        {"title", "title"},         {"year", "year"},         {"secondary-title", "journal"},
        {"publisher", "publisher"}, {"pub-location", "location"}, {"volume", "volume"},
        {"number", "number"},       {"pages", "pages"}};
    for (auto [element, field] : kFields) fields.emplace_back(field, first_text(record, element));
    return make_bibliography_entry(key, endnote_entry_type(first_text(record, "ref-type").value_or("")), std::move(fields));
}

}  // namespace

ParaNode make_bibliography_entry(std::string key, std::string type, FieldList fields) {
    std::vector<FieldPair> pairs;
    for (auto& [name, value] : fields) {
        if (value && !value->empty()) pairs.emplace_back(std::move(name), std::move(*value));
    }
    para::SimBlock entry;
    entry.sim = "&";
    entry.edit_lemma().push_back(text_node(std::move(key)));
    entry.grammata = refmira_field_blocks(std::move(pairs));
    entry.edit_genoses().push_back(std::move(type));
    return ParaNode{std::move(entry)};
}

void add_cited_entry(DocxContext& context, const std::string& key, ParaNode entry) {
    if (context.cited_keys.insert(key).second) context.cited_entries.emplace_back(key, std::move(entry));
}

std::vector<std::string> parse_endnote_citation(DocxContext& context, std::string_view xml) {
    std::vector<std::string> keys;
    auto tokens = tokenize_xml(xml);
    if (!tokens) return keys;
    const Tokens all(*tokens);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const XmlOpen* open = as_open(all[i]);
        if (open == nullptr || open->name != "record" || open->self_closing) continue;
        const std::size_t end = skip_docx_element(all, i + 1, "record").value_or(all.size());
        const Tokens record = all.subspan(i, end - i);
        i = end - 1;
        const std::vector<std::string> authors = element_texts(record, "author");
        std::string surname;
        if (!authors.empty()) surname = trim_white_space(std::string_view(authors.front()).substr(0, authors.front().find(',')));
        const std::string key = citation_key_slug(
            surname + first_text(record, "year").value_or(first_text(record, "rec-number").value_or("")));
        if (key.empty()) continue;
        if (!context.cited_keys.contains(key)) add_cited_entry(context, key, record_entry(record, key, authors));
        keys.push_back(key);
    }
    return keys;
}

}  // namespace tolvo::vemra::docx
