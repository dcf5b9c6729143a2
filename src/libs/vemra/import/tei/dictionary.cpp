// Dictionary entries: forms, grammar, etymology, numbered senses, nested
// entries, and the inline vocabulary of senses (usage and grammar labels,
// citations, cross-references).
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/tei/convert.h"
#include "libs/vemra/import/xml/entities.h"
#include "libs/vemra/text/helpers.h"

namespace tolvo::vemra::tei {
namespace {

ParaNode text_sim_paragraph(std::string_view sim, std::string text, Genoses genoses = {}) {
    return paragraph_of({endo_sim(sim, {text_node(std::move(text))}, std::move(genoses))});
}

std::optional<std::string> usage_genos(const std::optional<std::string>& type) {
    if (!type) return std::nullopt;
    const std::string& t = *type;
    if (t == "dom" || t == "domain" || t == "hint") return "dom";
    if (t == "reg" || t == "register" || t == "style" || t == "plev") return "reg";
    if (t == "geo" || t == "geographic") return "geo";
    if (t == "time" || t == "temporal") return "time";
    if (t == "lang" || t == "language") return "lang";
    return std::nullopt;
}

std::optional<std::string> cross_reference_genos(const std::optional<std::string>& type) {
    if (!type) return std::nullopt;
    const std::string& t = *type;
    if (t == "cf" || t == "comparison") return "cf";
    if (t == "syn" || t == "synonymy") return "syn";
    if (t == "ant" || t == "antonymy") return "ant";
    if (t == "see" || t == "seeAlso" || t == "related") return "see";
    return std::nullopt;
}

Genoses genoses_of(std::optional<std::string> genos) {
    if (!genos) return {};
    return {std::move(*genos)};
}

// The end of a self-closing element is its start tag; a label or a
// reference that closes itself has empty content.
Result<std::pair<std::string, std::size_t>> element_text(Tokens tokens, std::size_t at) {
    const XmlOpen& open = *as_open(tokens[at]);
    if (open.self_closing) return std::pair{std::string(), at + 1};
    return tei_element_text(tokens, at + 1, open.name);
}

Result<InlineResult> convert_cross_reference(Tokens tokens, std::size_t at) {
    const Genoses genoses = genoses_of(cross_reference_genos(attr_value(*as_open(tokens[at]), "type")));
    InlineResult out;
    for (std::size_t i = at + 1;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("xr"));
        const XmlToken& token = tokens[i];
        if (is_close_named(token, "xr")) {
            out.next = i + 1;
            return out;
        }
        const XmlOpen* open = as_open(token);
        if (!open || (open->name != "lbl" && open->name != "ref")) {
            ++i;
            continue;
        }
        auto text = element_text(tokens, i);
        if (!text) return std::unexpected(text.error());
        if (open->name == "lbl") {
            if (!text->first.empty()) out.run.push_back(text_node(text->first + " "));
        } else {
            std::string target = text->first;
            if (auto attribute = attr_value(*open, "target")) {
                target = attribute->substr(std::min(attribute->size(), attribute->find_first_not_of('#')));
            }
            if (!target.empty()) {
                out.run.push_back(EndoNode{endo::Monosim{">", std::move(target), genoses, std::nullopt}});
            }
        }
        i = text->second;
    }
}

Result<InlineResult> convert_cit(Tokens tokens, std::size_t start, std::string_view type, TeiContext& context) {
    const bool translation = type == "translation" || type == "translationEquivalent";
    InlineResult out;
    // A citation nested in this one (an example's translation) is part of
    // it: its words are this citation's, and its end is not this one's.
    std::size_t nested = 0;
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("cit"));
        const XmlToken& token = tokens[i];
        if (is_close_named(token, "cit")) {
            if (nested == 0) {
                out.next = i + 1;
                return out;
            }
            --nested;
            ++i;
            continue;
        }
        const XmlOpen* open = as_open(token);
        if (open && translation && open->name == "orth") {
            // An equivalent written as a form of the other language.
            auto lang = attr_value(*open, "xml:lang");
            if (!lang) lang = attr_value(*open, "lang");
            auto text = element_text(tokens, i);
            if (!text) return std::unexpected(text.error());
            out.run.push_back(endo_sim("=>", {text_node(std::move(text->first))}, genoses_of(lang)));
            i = text->second;
            continue;
        }
        if (!open || open->self_closing) {
            if (open && open->name == "quote") out.run.push_back(endo_sim(translation ? "=>" : "~", {}));
            ++i;
            continue;
        }
        if (open->name == "cit") {
            ++nested;
            ++i;
        } else if (open->name == "quote") {
            auto lang = attr_value(*open, "xml:lang");
            if (!lang) lang = attr_value(*open, "lang");
            auto content = convert_dict_content(tokens, i + 1, "quote", context);
            if (!content) return std::unexpected(content.error());
            out.run.push_back(translation ? endo_sim("=>", std::move(content->run), genoses_of(lang))
                                          : endo_sim("~", std::move(content->run)));
            i = content->next;
        } else if (open->name == "author" || open->name == "bibl") {
            auto text = tei_element_text(tokens, i + 1, open->name);
            if (!text) return std::unexpected(text.error());
            if (!text->first.empty()) {
                out.run.push_back(text_node(" "));
                out.run.push_back(endo_sim(",", {text_node(text->first)}, {"author"}));
            }
            i = text->second;
        } else {
            ++i;
        }
    }
}

// A text token of dictionary content, or what an element gives.
Result<InlineResult> convert_dict_node(Tokens tokens, std::size_t i, TeiContext& context) {
    if (as_open(tokens[i])) return convert_dict_element(tokens, i, context);
    InlineResult out;
    out.next = i + 1;
    if (const XmlText* text = as_text(tokens[i])) {
        std::string collapsed = collapse_white_space(decode_xml_entities(text->text));
        if (!trim_white_space(collapsed).empty()) out.run.push_back(text_node(std::move(collapsed)));
    }
    return out;
}

struct Entry {
    std::string headword;
    std::vector<ParaNode> children;
};

Result<std::size_t> read_form(Tokens tokens, std::size_t start, const std::string& type, Entry& entry) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_limit_error());
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("form"));
        const XmlToken& token = tokens[i];
        if (is_close_named(token, "form")) return i + 1;
        const XmlOpen* open = as_open(token);
        const std::string_view name = open ? std::string_view(open->name) : std::string_view();
        if (name == "form") {
            const std::string nested = attr_value(*open, "type").value_or(type);
            auto next = open->self_closing ? Result<std::size_t>(i + 1) : read_form(tokens, i + 1, nested, entry);
            if (!next) return std::unexpected(next.error());
            i = *next;
            continue;
        }
        if (name != "orth" && name != "pron" && name != "hyph" && name != "syll") {
            ++i;
            continue;
        }
        auto text = element_text(tokens, i);
        if (!text) return std::unexpected(text.error());
        i = text->second;
        std::string value = std::move(text->first);
        if (name == "orth" && type == "lemma" && entry.headword.empty()) {
            entry.headword = std::move(value);
        } else if (value.empty()) {
        } else if (name == "orth") {
            entry.children.push_back(text_sim_paragraph(type == "inflected" ? "=*" : "=~", std::move(value)));
        } else if (name == "pron") {
            const bool respell = attr_value(*open, "notation") == "respell";
            entry.children.push_back(text_sim_paragraph("=%", std::move(value), {respell ? "respell" : "ipa"}));
        } else {
            entry.children.push_back(text_sim_paragraph("=-", std::move(value)));
        }
    }
}

Result<BlockResult> read_sense(Tokens tokens, std::size_t start, TeiContext& context);

// A related entry, under the entry or the sense it relates to.
Result<BlockResult> related_entry_at(Tokens tokens, std::size_t at, TeiContext& context) {
    const XmlOpen& open = *as_open(tokens[at]);
    if (open.self_closing) return BlockResult{para_sim("!", {text_node("")}, {}, false), {}, at + 1};
    auto homograph = attr_value(open, "n");
    return convert_tei_entry(tokens, at + 1, "re", homograph ? parse_unsigned(*homograph) : std::nullopt, context);
}

// Senses are numbered by their place among the senses next to them: a
// grammar line, a note or a related entry between two senses begins the
// count again, as it does for every numbered run of a document (and a
// homograph group's senses, read at the level of its entry, count from 1).
void number_senses(std::vector<ParaNode>& blocks) {
    std::uint64_t number = 0;
    for (ParaNode& block : blocks) {
        auto* sim = block.node.get_if<para::SimBlock>();
        if (sim && sim->sim == ":") sim->set_taxis(TaxisSlot::written(++number));
        else number = 0;
    }
}

Result<BlockResult> sense_at(Tokens tokens, std::size_t at, TeiContext& context) {
    if (as_open(tokens[at])->self_closing) return BlockResult{para_sim(":", {}, {}, false), {}, at + 1};
    return read_sense(tokens, at + 1, context);
}

Result<BlockResult> read_sense(Tokens tokens, std::size_t start, TeiContext& context) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_limit_error());
    std::vector<EndoNode> pending;
    std::vector<ParaNode> children;
    auto flush = [&] {
        trim_endo_nodes(pending);
        if (!pending.empty()) children.push_back(paragraph_of(std::move(pending)));
        pending.clear();
    };
    auto join = [&](std::vector<EndoNode> run) {
        if (run.empty()) return;
        if (!pending.empty()) pending.push_back(text_node(" "));
        append_run(pending, std::move(run));
    };
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("sense"));
        const XmlToken& token = tokens[i];
        if (is_close_named(token, "sense")) {
            flush();
            number_senses(children);
            return BlockResult{para_sim(":", {}, std::move(children), false), {}, i + 1};
        }
        if (as_close(token)) {
            ++i;
            continue;
        }
        if (is_open_named(token, "sense") || is_open_named(token, "re")) {
            flush();
            auto sub = is_open_named(token, "re") ? related_entry_at(tokens, i, context) : sense_at(tokens, i, context);
            if (!sub) return std::unexpected(sub.error());
            children.push_back(std::move(sub->block));
            i = sub->next;
            continue;
        }
        Result<InlineResult> part = is_open_named(token, "def") && !as_open(token)->self_closing
                                        ? convert_dict_content(tokens, i + 1, "def", context)
                                        : convert_dict_node(tokens, i, context);
        if (!part) return std::unexpected(part.error());
        join(std::move(part->run));
        i = part->next;
    }
}

Result<std::size_t> read_entry_child(Tokens tokens, std::size_t i, Entry& entry, TeiContext& context) {
    const XmlOpen& open = *as_open(tokens[i]);
    const std::string& name = open.name;
    if (name == "form") {
        if (open.self_closing) return i + 1;
        return read_form(tokens, i + 1, attr_value(open, "type").value_or("lemma"), entry);
    }
    if (name == "sense") {
        auto sense = sense_at(tokens, i, context);
        if (!sense) return std::unexpected(sense.error());
        entry.children.push_back(std::move(sense->block));
        return sense->next;
    }
    if (name == "re") {
        auto nested = related_entry_at(tokens, i, context);
        if (!nested) return std::unexpected(nested.error());
        entry.children.push_back(std::move(nested->block));
        return nested->next;
    }
    if (name == "gramGrp" || name == "etym" || name == "xr" || name == "usg" || name == "note") {
        if (open.self_closing) return i + 1;
    }
    if (name == "gramGrp") {
        auto text = tei_element_text(tokens, i + 1, name);
        if (!text) return std::unexpected(text.error());
        if (!text->first.empty()) entry.children.push_back(text_sim_paragraph("=&", std::move(text->first)));
        return text->second;
    }
    if (name == "etym" || name == "xr" || name == "usg" || name == "note") {
        auto content = name == "etym" ? convert_dict_content(tokens, i + 1, "etym", context)
                                      : convert_dict_element(tokens, i, context);
        if (!content) return std::unexpected(content.error());
        if (!content->run.empty()) {
            entry.children.push_back(name == "etym" ? paragraph_with_sim("=<", std::move(content->run), std::nullopt)
                                                    : paragraph_of(std::move(content->run)));
        }
        return content->next;
    }
    return i + 1;
}

}  // namespace

Result<BlockResult> convert_tei_entry(Tokens tokens, std::size_t start, std::string_view name,
                                      std::optional<std::uint64_t> homograph, TeiContext& context) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_limit_error());
    Entry entry;
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error(name));
        if (is_close_named(tokens[i], name)) {
            number_senses(entry.children);
            ParaNode block = para_sim("!", {text_node(std::move(entry.headword))}, std::move(entry.children), false);
            if (homograph) block.node.get<para::SimBlock>().set_taxis(TaxisSlot::written(*homograph));
            return BlockResult{std::move(block), {}, i + 1};
        }
        if (!as_open(tokens[i])) {
            ++i;
            continue;
        }
        auto next = read_entry_child(tokens, i, entry, context);
        if (!next) return std::unexpected(next.error());
        i = *next;
    }
}

Result<InlineResult> convert_dict_content(Tokens tokens, std::size_t start, std::string_view name,
                                          TeiContext& context) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_limit_error());
    InlineResult out;
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error(name));
        if (is_close_named(tokens[i], name)) {
            trim_endo_nodes(out.run);
            out.next = i + 1;
            return out;
        }
        auto part = convert_dict_node(tokens, i, context);
        if (!part) return std::unexpected(part.error());
        append_run(out.run, std::move(part->run));
        append_blocks(out.blocks, std::move(part->blocks));
        i = part->next;
    }
}

Result<InlineResult> convert_dict_element(Tokens tokens, std::size_t at, TeiContext& context) {
    const XmlOpen* open = as_open(tokens[at]);
    InlineResult out;
    if (!open || open->self_closing) {
        out.next = at + 1;
        return out;
    }
    const std::string& name = open->name;
    if (name == "xr") return convert_cross_reference(tokens, at);
    if (name == "cit") return convert_cit(tokens, at + 1, attr_value(*open, "type").value_or("example"), context);
    if (name == "pos" || name == "gen" || name == "tns" || name == "number" || name == "gram" || name == "mood") {
        auto text = tei_element_text(tokens, at + 1, name);
        if (!text) return std::unexpected(text.error());
        out.run.push_back(endo_sim("&", {text_node(std::move(text->first))}));
        out.next = text->second;
        return out;
    }
    auto content = convert_dict_content(tokens, at + 1, name, context);
    if (!content) return std::unexpected(content.error());
    if (name == "usg") {
        content->run = {endo_sim("[", std::move(content->run), genoses_of(usage_genos(attr_value(*open, "type"))))};
    } else if (name == "quote" || name == "mentioned") {
        content->run = {endo_sim("~", std::move(content->run))};
    }
    return content;
}

}  // namespace tolvo::vemra::tei
