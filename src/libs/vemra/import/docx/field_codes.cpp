// What a finished field becomes in the running text: index entries, links,
// Word's own and the reference managers' citations; bibliographies show
// nothing, and any other field keeps what Word displayed.
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/docx/context.h"
#include "libs/vemra/nodes/nodes.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra::docx {
namespace {

// The white-space separated word at or after `pos`, and the position after it.
std::pair<std::string_view, std::size_t> next_word(std::string_view text, std::size_t pos) {
    pos = text.size() - trim_leading_white_space(text.substr(std::min(pos, text.size()))).size();
    std::size_t end = pos;
    while (end < text.size() && white_space_prefix(text.substr(end)) == 0) {
        std::size_t i = end;
        next_code_point(text, i);
        end = i;
    }
    return {text.substr(pos, end - pos), end};
}

// The citations over what Word displayed: the cites alone when it showed
// nothing, else one span of the cites and the display; with no keys, the
// display alone.
void append_citations(const std::vector<std::string>& keys, std::vector<EndoNode> result, std::vector<EndoNode>& out) {
    trim_endo_nodes(result);
    if (keys.empty()) {
        append_endo_nodes(out, std::move(result));
        return;
    }
    std::vector<EndoNode> cites = cite_monosims(keys);
    if (result.empty()) {
        append_endo_nodes(out, std::move(cites));
        return;
    }
    append_endo_nodes(cites, std::move(result));
    out.push_back(EndoNode{endo::Diaphane{std::move(cites), {}, std::nullopt}});
}

void convert_addin(DocxContext& context, std::string_view rest, std::vector<EndoNode> result,
                   std::vector<EndoNode>& out) {
    rest = trim_leading_white_space(rest);
    for (std::string_view bibliography : {"ZOTERO_BIBL", "Mendeley Bibliography", "EN.REFLIST"}) {
        if (rest.starts_with(bibliography)) return;
    }
    std::vector<std::string> keys;
    auto after = [rest](std::string_view prefix) { return trim_white_space(rest.substr(prefix.size())); };
    if (rest.starts_with("ZOTERO_ITEM CSL_CITATION")) {
        keys = parse_csl_citation(context, after("ZOTERO_ITEM CSL_CITATION"));
    } else if (rest.starts_with("CSL_CITATION")) {
        keys = parse_csl_citation(context, after("CSL_CITATION"));
    } else if (rest.starts_with("EN.CITE")) {
        keys = parse_endnote_citation(context, after("EN.CITE"));
    }
    append_citations(keys, std::move(result), out);
}

void convert_hyperlink(std::string_view instruction, std::vector<EndoNode> result, std::vector<EndoNode>& out) {
    const std::string target = field_argument(instruction);
    trim_endo_nodes(result);
    if (target.empty()) {
        append_endo_nodes(out, std::move(result));
    } else if (result.empty() || inline_plain_text(result) == target) {
        out.push_back(make_link_sim(target));
    } else {
        append_endo_nodes(out, std::move(result));
        out.push_back(text_node(" ("));
        out.push_back(make_link_sim(target));
        out.push_back(text_node(")"));
    }
}

void convert_word_citation(std::string_view instruction, std::size_t after_word, std::vector<EndoNode> result,
                           std::vector<EndoNode>& out) {
    std::string_view key = next_word(instruction, after_word).first;
    while (key.starts_with('"')) key.remove_prefix(1);
    while (key.ends_with('"')) key.remove_suffix(1);
    if (key.empty()) {
        append_endo_nodes(out, std::move(result));
        return;
    }
    append_citations({std::string(key)}, std::move(result), out);
}

}  // namespace

std::string field_argument(std::string_view instruction) {
    const std::size_t quote = instruction.find('"');
    if (quote == std::string_view::npos) {
        auto first = next_word(instruction, 0);
        return std::string(next_word(instruction, first.second).first);
    }
    const std::size_t close = instruction.find('"', quote + 1);
    const std::size_t end = close == std::string_view::npos ? instruction.size() : close;
    return std::string(trim_white_space(instruction.substr(quote + 1, end - quote - 1)));
}

void convert_docx_field(DocxContext& context, std::string_view instruction, std::vector<EndoNode> result,
                        std::vector<EndoNode>& out) {
    instruction = trim_white_space(instruction);
    auto [word, after] = next_word(instruction, 0);
    const std::size_t length = code_point_count(word);
    if (length < 2 || length > 12) word = {};
    if (word == "XE") {
        if (std::string term = field_argument(instruction); !term.empty()) out.push_back(make_monosim("%%", term));
    } else if (word == "ADDIN") {
        convert_addin(context, instruction.substr(after), std::move(result), out);
    } else if (word == "CITATION") {
        convert_word_citation(instruction, after, std::move(result), out);
    } else if (word == "HYPERLINK") {
        convert_hyperlink(instruction, std::move(result), out);
    } else if (word != "BIBLIOGRAPHY") {
        append_endo_nodes(out, std::move(result));
    }
}

}  // namespace tolvo::vemra::docx
