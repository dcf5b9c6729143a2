#include "libs/vemra/import/tei/bibliography.h"

#include <algorithm>
#include <utility>

#include "libs/vemra/import/tei/convert.h"
#include "libs/vemra/nodes/nodes.h"
#include "libs/vemra/text/names.h"

namespace tolvo::vemra::tei {
namespace {

struct Fields {
    std::vector<std::pair<std::string, std::string>> titles;  // level, text
    std::vector<std::string> authors;
    std::vector<std::string> editors;
    std::vector<FieldPair> others;
};

bool is_year(std::string_view value) {
    if (value.starts_with('-')) value.remove_prefix(1);
    return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> scope_field(const XmlOpen& open) {
    auto kind = attr_value(open, "unit");
    if (!kind) kind = attr_value(open, "type");
    if (kind == "vol" || kind == "volume") return "volume";
    if (kind == "page" || kind == "pages" || kind == "pp") return "pages";
    return std::nullopt;
}

// A date's year or date: a self-closing date gives its "when" alone.
void record_date(const XmlOpen& open, std::string text, Fields& fields) {
    std::string value = attr_value(open, "when").value_or(std::move(text));
    fields.others.emplace_back(is_year(value) ? "year" : "date", std::move(value));
}

Result<std::size_t> read_field(Tokens tokens, std::size_t at, Fields& fields) {
    const XmlOpen& open = *as_open(tokens[at]);
    const std::string& name = open.name;
    if (name == "date" && open.self_closing) {
        if (attr_value(open, "when")) record_date(open, "", fields);
        return at + 1;
    }
    const bool known = name == "title" || name == "author" || name == "editor" || name == "date" ||
                       name == "note" || name == "pubPlace" || name == "publisher" || name == "biblScope";
    if (!known || open.self_closing) return at + 1;
    auto text = tei_element_text(tokens, at + 1, name);
    if (!text) return std::unexpected(text.error());
    std::string value = std::move(text->first);
    if (name == "title") fields.titles.emplace_back(attr_value(open, "level").value_or(""), std::move(value));
    if (name == "author") fields.authors.push_back(std::move(value));
    if (name == "editor") fields.editors.push_back(std::move(value));
    if (name == "date") record_date(open, std::move(value), fields);
    if (name == "note") fields.others.emplace_back(attr_value(open, "type").value_or("note"), std::move(value));
    if (name == "pubPlace") fields.others.emplace_back("location", std::move(value));
    if (name == "publisher") fields.others.emplace_back("publisher", std::move(value));
    if (name == "biblScope") {
        if (auto field = scope_field(open)) fields.others.emplace_back(std::move(*field), std::move(value));
    }
    return text->second;
}

std::string bibliography_joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

struct Output {
    std::vector<FieldPair> pairs;
    bool has(std::string_view name) const {
        return std::any_of(pairs.begin(), pairs.end(), [name](const FieldPair& p) { return p.first == name; });
    }
    void add_new(std::string name, std::string value) {
        if (!has(name)) pairs.emplace_back(std::move(name), std::move(value));
    }
    void merge(std::string name, std::string value) {
        auto it = std::find_if(pairs.begin(), pairs.end(), [&](const FieldPair& p) { return p.first == name; });
        if (it == pairs.end()) {
            pairs.emplace_back(std::move(name), std::move(value));
        } else if (value.empty() || it->second == value) {
        } else if (it->second.empty()) {
            it->second = std::move(value);
        } else {
            it->second += "; " + value;
        }
    }
};

std::optional<std::size_t> analytic_title(const Fields& fields) {
    for (std::size_t i = 0; i < fields.titles.size(); ++i) {
        if (fields.titles[i].first == "a") return i;
    }
    if (fields.titles.size() >= 2 && fields.titles.front().first.empty() &&
        std::any_of(fields.titles.begin() + 1, fields.titles.end(), [](const auto& t) { return !t.first.empty(); })) {
        return 0;
    }
    return std::nullopt;
}

// The output fields and the entry type the fields give.
std::pair<std::vector<FieldPair>, std::string> output_fields(Fields fields) {
    Output out;
    std::string type = "misc";
    if (!fields.authors.empty()) out.add_new("author", bibliography_joined(fields.authors, " and "));
    const auto analytic = analytic_title(fields);
    for (std::size_t i = 0; i < fields.titles.size(); ++i) {
        auto& [level, text] = fields.titles[i];
        if (analytic) {
            if (i == *analytic) {
                out.add_new("title", std::move(text));
            } else if (level == "j") {
                if (!out.has("journal")) type = "article";
                out.add_new("journal", std::move(text));
            } else if (level == "m" || level.empty()) {
                if (!out.has("booktitle")) type = "incollection";
                out.add_new("booktitle", std::move(text));
            }
        } else if (!out.has("title")) {
            if (level == "m") type = "book";
            if (level == "j") type = "periodical";
            out.add_new("title", std::move(text));
        }
    }
    if (!fields.editors.empty()) out.add_new("editor", bibliography_joined(fields.editors, " and "));
    for (auto& [name, value] : fields.others) out.merge(std::move(name), std::move(value));
    return {std::move(out.pairs), std::move(type)};
}

std::string generated_key(std::size_t built, const std::set<std::string>& reserved) {
    std::size_t n = built + 1;
    while (reserved.contains("bibl-" + std::to_string(n))) ++n;
    return "bibl-" + std::to_string(n);
}

Result<std::pair<ParaNode, std::size_t>> read_entry(Tokens tokens, std::size_t at, std::string key) {
    const XmlOpen& open = *as_open(tokens[at]);
    Fields fields;
    std::size_t depth = 0;
    std::size_t i = at + 1;
    for (;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error(open.name));
        const XmlToken& token = tokens[i];
        if (is_close_named(token, open.name)) {
            if (depth == 0) break;
            --depth;
        }
        if (const XmlOpen* child = as_open(token)) {
            if (child->name == open.name && !child->self_closing) ++depth;
            auto next = read_field(tokens, i, fields);
            if (!next) return std::unexpected(next.error());
            i = *next;
            continue;
        }
        ++i;
    }
    auto [pairs, type] = output_fields(std::move(fields));
    if (pairs.empty()) {
        auto whole = tei_element_text(tokens, at + 1, open.name);
        if (!whole) return std::unexpected(whole.error());
        pairs.emplace_back("note", std::move(whole->first));
    }
    if (auto written = attr_value(open, "type")) {
        if (auto slug = kebab_slug(*written)) type = std::move(*slug);
    }
    ParaNode entry = para_sim("&", {text_node(std::move(key))}, refmira_field_blocks(std::move(pairs)));
    entry.node.get<para::SimBlock>().set_genoses({std::move(type)});
    return std::pair{std::move(entry), i + 1};
}

}  // namespace

Result<BibliographyEntries> read_bibliography(Tokens tokens, const std::set<std::string>& reserved) {
    BibliographyEntries out;
    std::size_t lists = 0;
    bool header = false;
    for (std::size_t i = 0; i < tokens.size();) {
        const XmlToken& token = tokens[i];
        const XmlOpen* open = as_open(token);
        if (is_close_named(token, "teiHeader")) header = false;
        if (is_close_named(token, "listBibl") && lists > 0) --lists;
        if (!open || open->self_closing) {
            ++i;
            continue;
        }
        if (open->name == "teiHeader") header = true;
        if (open->name == "listBibl") ++lists;
        if (lists == 0 || header || (open->name != "bibl" && open->name != "biblStruct")) {
            ++i;
            continue;
        }
        auto key = attr_value(*open, "xml:id");
        if (!key) key = attr_value(*open, "id");
        if (!key) key = generated_key(out.entries.size(), reserved);
        if (out.keys.contains(*key)) {
            ++i;
            continue;
        }
        out.keys.insert(*key);
        auto entry = read_entry(tokens, i, std::move(*key));
        if (!entry) return std::unexpected(entry.error());
        out.entries.push_back(std::move(entry->first));
        i = entry->second;
    }
    return out;
}

}  // namespace tolvo::vemra::tei
