// Word's own bibliography sources: each b:Source of the custom XML parts
// becomes a bibliography entry keyed by its tag.
#include <algorithm>
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/docx/context.h"
#include "libs/vemra/import/xml/tokenizer.h"
#include "libs/vemra/text/lines.h"

namespace tolvo::vemra::docx {
namespace {

enum class Role : std::uint8_t { None, Author, Editor, Other };

struct Source {
    std::optional<std::string> key;
    std::optional<std::string> type;
    FieldList fields;
    std::vector<std::string> authors;
    std::vector<std::string> editors;
    Role role = Role::None;
    int depth = 0;

    void add_name(std::string name) {
        if (role == Role::Editor) editors.push_back(std::move(name));
        if (role == Role::None || role == Role::Author) authors.push_back(std::move(name));
    }
};

std::optional<std::string_view> simple_field(std::string_view element) {
    constexpr std::pair<std::string_view, std::string_view> kFields[] = {
        {"b:Title", "title"},         {"b:Year", "year"},
        {"b:City", "location"},       {"b:Publisher", "publisher"},
        {"b:JournalName", "journal"}, {"b:PeriodicalTitle", "journal"},
        {"b:BookTitle", "booktitle"}, {"b:Volume", "volume"},
        {"b:Issue", "number"},        {"b:Pages", "pages"},
        {"b:Edition", "edition"},     {"b:Institution", "institution"},
        {"b:URL", "url"},             {"b:DOI", "doi"},
        {"b:Comments", "note"}};
    for (auto [name, field] : kFields) {
        if (name == element) return field;
    }
    return std::nullopt;
}

std::string sources_entry_type(std::string_view type) {
    if (type == "Book") return "book";
    if (type == "BookSection") return "incollection";
    if (type == "JournalArticle" || type == "ArticleInAPeriodical") return "article";
    if (type == "ConferenceProceedings") return "inproceedings";
    if (type == "Report") return "report";
    if (type == "InternetSite" || type == "DocumentFromInternetSite") return "online";
    return "misc";
}

// "Last, First Middle", or whichever of the two parts is there.
std::optional<std::string> person_name(Tokens tokens, std::size_t start, std::size_t end) {
    std::optional<std::string> last, first, middle;
    for (std::size_t i = start; i < end; ++i) {
        const XmlOpen* open = as_open(tokens[i]);
        if (open == nullptr || open->self_closing) continue;
        std::optional<std::string>* slot = open->name == "b:Last"     ? &last
                                           : open->name == "b:First"  ? &first
                                           : open->name == "b:Middle" ? &middle
                                                                      : nullptr;
        if (slot != nullptr && !*slot) *slot = element_text(tokens.first(end), i + 1, open->name).first;
    }
    std::string given = first.value_or("");
    const std::string mid = middle.value_or("");
    if (!given.empty() && !mid.empty()) given += " " + mid;
    if (given.empty()) given = mid;
    const std::string family = last.value_or("");
    if (!family.empty() && !given.empty()) return family + ", " + given;
    if (!family.empty()) return family;
    if (!given.empty()) return given;
    return std::nullopt;
}

// One source from after its Open up to its Close; the index after it.
Result<std::size_t> read_source(Tokens tokens, std::size_t start, Source& source) {
    std::size_t i = start;
    while (i < tokens.size() && !is_close_named(tokens[i], "b:Source")) {
        const XmlToken& token = tokens[i];
        ++i;
        if (is_close_named(token, "b:Author")) {
            if (--source.depth == 1) source.role = Role::None;
        } else if (is_close_named(token, "b:Editor") || is_close_named(token, "b:Compiler") ||
                   is_close_named(token, "b:Translator")) {
            source.role = Role::None;
        }
        const XmlOpen* open = as_open(token);
        if (open == nullptr || open->self_closing) continue;
        const std::string_view name = open->name;
        if (name == "b:Author") {
            if (++source.depth == 2) source.role = Role::Author;
        } else if (source.depth == 1 && name == "b:Editor") {
            source.role = Role::Editor;
        } else if (source.depth == 1 && (name == "b:Compiler" || name == "b:Translator")) {
            source.role = Role::Other;
        } else if (name == "b:Person") {
            auto end = skip_docx_element(tokens, i, "b:Person");
            if (!end) return end;
            if (auto person = person_name(tokens, i, *end)) source.add_name(std::move(*person));
            i = *end;
        } else if (name == "b:Corporate") {
            auto [text, next] = element_text(tokens, i, name);
            if (!text.empty()) source.add_name(std::move(text));
            i = next;
        } else if (source.depth == 0 && name.starts_with("b:")) {
            auto [text, next] = element_text(tokens, i, name);
            std::string value(trim_white_space(text));
            i = next;
            if (name == "b:Tag") source.key = std::move(value);
            else if (name == "b:SourceType") source.type = std::move(value);
            else if (auto field = simple_field(name)) source.fields.emplace_back(std::string(*field), std::move(value));
        }
    }
    return std::min(i + 1, tokens.size());
}

std::optional<std::string> sources_joined(const std::vector<std::string>& names) {
    std::optional<std::string> out;
    for (const std::string& name : names) out = out ? *out + " and " + name : name;
    return out;
}

}  // namespace

Result<std::vector<ParaNode>> read_word_sources(const DocxPackage& package) {
    std::vector<std::string_view> names;
    for (const auto& [name, bytes] : package) {
        if (is_custom_xml_part_name(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::vector<ParaNode> entries;
    for (std::string_view name : names) {
        std::optional<std::string> text = package_part_text(package, name);
        if (!text || text->find("b:Sources") == std::string::npos) continue;
        auto tokens = tokenize_xml(*text);
        if (!tokens) return std::unexpected(std::move(tokens.error()));
        for (std::size_t i = 0; i < tokens->size(); ++i) {
            const XmlOpen* open = as_open((*tokens)[i]);
            if (open == nullptr || open->name != "b:Source" || open->self_closing) continue;
            Source source;
            auto next = read_source(*tokens, i + 1, source);
            if (!next) return std::unexpected(std::move(next.error()));
            i = *next - 1;
            if (!source.key || source.key->empty()) continue;
            FieldList fields;
            fields.emplace_back("author", sources_joined(source.authors));
            fields.emplace_back("editor", sources_joined(source.editors));
            std::move(source.fields.begin(), source.fields.end(), std::back_inserter(fields));
            entries.push_back(make_bibliography_entry(std::move(*source.key), sources_entry_type(source.type.value_or("")),
                                                      std::move(fields)));
        }
    }
    return entries;
}

}  // namespace tolvo::vemra::docx
