#include "libs/vemra/import/tei/context.h"

#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/xml/tokenizer.h"

namespace tolvo::vemra::tei {

const XmlOpen* as_open(const XmlToken& token) { return std::get_if<XmlOpen>(&token); }
const XmlClose* as_close(const XmlToken& token) { return std::get_if<XmlClose>(&token); }
const XmlText* as_text(const XmlToken& token) { return std::get_if<XmlText>(&token); }

bool is_open_named(const XmlToken& token, std::string_view name) {
    const XmlOpen* open = as_open(token);
    return open && open->name == name;
}

bool is_blank(const XmlToken& token) {
    const XmlText* text = as_text(token);
    return text && trim_white_space(text->text).empty();
}

std::size_t skip_blanks(Tokens tokens, std::size_t i) {
    while (i < tokens.size() && is_blank(tokens[i])) ++i;
    return i;
}

std::optional<std::string> attr_value(const XmlOpen& open, std::string_view name) {
    auto value = xml_attr(open.attrs, name);
    if (!value) return std::nullopt;
    return std::string(*value);
}

bool is_break(std::string_view name) { return name == "lb" || name == "pb" || name == "cb" || name == "gb"; }

Result<std::size_t> skip_element(Tokens tokens, std::size_t i) {
    const XmlOpen& open = *as_open(tokens[i]);
    if (open.self_closing) return i + 1;
    return find_matching_close(tokens, i + 1, open.name);
}

std::size_t skip_marker(Tokens tokens, std::size_t i) {
    const XmlOpen& open = *as_open(tokens[i]);
    if (!open.self_closing && i + 1 < tokens.size() && is_close_named(tokens[i + 1], open.name)) return i + 2;
    return i + 1;
}

VemraError unterminated_error(std::string_view name) {
    return tei_import_error("unterminated <" + std::string(name) + ">");
}

VemraError unsupported_error(const XmlToken& token, std::string_view where) {
    return tei_import_error("unsupported " + xml_token_debug(token) + std::string(where));
}

VemraError nesting_limit_error() { return nesting_error(Importer::Tei); }

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

EndoNode text_node(std::string text) { return EndoNode{endo::Text{std::move(text)}}; }

EndoNode endo_sim(std::string_view sim, std::vector<EndoNode> children, Genoses genoses) {
    return EndoNode{endo::SimSpan{std::string(sim), std::move(children), std::move(genoses), std::nullopt, 1}};
}

EndoNode plain_monosim(std::string_view sim, std::string parameter) {
    return EndoNode{endo::Monosim{std::string(sim), std::move(parameter), {}, std::nullopt}};
}

EndoNode milestone_node(std::string scheme, std::string value, Genoses genoses) {
    return EndoNode{endo::Milestone{std::move(scheme), std::move(value), std::move(genoses), std::nullopt}};
}

ParaNode paragraph_of(std::vector<EndoNode> run) { return ParaNode{para::Paragraph{std::move(run)}}; }

ParaNode para_sim(std::string_view sim, std::vector<EndoNode> lemma, std::vector<ParaNode> children, bool mirrored) {
    para::SimBlock block;
    block.bracket_matching = mirrored ? 1 : 0;
    block.sim = std::string(sim);
    block.set_lemma(std::move(lemma));
    block.grammata = std::move(children);
    return ParaNode{std::move(block)};
}

ParaNode verse_block(std::string_view sim, std::vector<EndoNode> lemma, std::vector<Strophe> strophes,
                     Genoses genoses) {
    para::StichoiBlock block;
    block.sim = std::string(sim);
    block.lemma = std::move(lemma);
    block.strophes = std::move(strophes);
    block.genoses = std::move(genoses);
    return ParaNode{std::move(block)};
}

std::string next_note_label(TeiContext& context) {
    ++context.note_counter;
    return "n" + std::to_string(context.note_counter);
}

ParaNode footnote_block(std::string label, std::vector<ParaNode> body) {
    ParaNode note = para_sim("^", {}, std::move(body));
    note.node.get<para::SimBlock>().set_onym(std::move(label));
    return note;
}

EndoNode footnote_callout(std::string label) {
    return EndoNode{endo::Deixis{"^", std::move(label), {}, std::nullopt}};
}

namespace {

// An empty list takes the other whole, without moving its nodes one by one.
template <class Node>
void append_all(std::vector<Node>& to, std::vector<Node> more) {
    if (to.empty()) {
        to = std::move(more);
        return;
    }
    to.reserve(to.size() + more.size());
    for (Node& node : more) to.push_back(std::move(node));
}

}  // namespace

void append_blocks(std::vector<ParaNode>& to, std::vector<ParaNode> more) { append_all(to, std::move(more)); }

void append_run(std::vector<EndoNode>& to, std::vector<EndoNode> more) { append_all(to, std::move(more)); }

}  // namespace tolvo::vemra::tei
