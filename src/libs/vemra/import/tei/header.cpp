// The header as blocks at the head of the body: titles, authors and
// editors, person lists, and the senders and addressees of a letter.
#include <algorithm>
#include <iterator>
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/tei/convert.h"
#include "libs/vemra/import/xml/entities.h"
#include "libs/vemra/import/xml/tokenizer.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/names.h"

namespace tolvo::vemra::tei {
namespace {

bool is_header_container(std::string_view name) {
    return name == "fileDesc" || name == "titleStmt" || name == "particDesc" || name == "profileDesc";
}

// Whether a title typed "main" stands in the header or its containers.
Result<bool> has_main_title(Tokens tokens, std::size_t start) {
    bool main = false;
    for (std::size_t i = start; i < tokens.size() && !is_close_named(tokens[i], "teiHeader");) {
        const XmlOpen* open = as_open(tokens[i]);
        if (!open || open->self_closing || is_header_container(open->name)) {
            ++i;
            continue;
        }
        if (open->name == "title" && attr_value(*open, "type") == "main") main = true;
        auto next = find_matching_close(tokens, i + 1, open->name);
        if (!next) return std::unexpected(next.error());
        i = *next;
    }
    return main;
}

// The title's sim, or nothing when the title is dropped.
std::optional<std::string_view> title_sim(const std::optional<std::string>& type, bool main_title) {
    if (type == "sub") return "=_";
    if (type == "main" || !main_title) return "=";
    return std::nullopt;
}

std::string normalised(std::string_view text) {
    std::string out;
    for (std::string_view word : white_space_words(text)) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

std::optional<std::string> ref_or_key(const XmlOpen& open) {
    if (auto ref = attr_value(open, "ref")) return ref;
    return attr_value(open, "key");
}

struct CorrespName {
    std::string text;
    std::optional<std::string> key;
};

struct CorrespAction {
    std::vector<CorrespName> names;
    std::optional<std::string> place;
    std::optional<std::string> date;
};

Result<std::size_t> read_action(Tokens tokens, std::size_t start, CorrespAction& action) {
    std::size_t i = start;
    while (i < tokens.size() && !is_close_named(tokens[i], "correspAction")) {
        const XmlOpen* open = as_open(tokens[i]);
        if (!open) {
            ++i;
            continue;
        }
        const std::string& name = open->name;
        const bool person = name == "name" || name == "persName" || name == "orgName";
        const bool place = name == "placeName" || name == "settlement";
        if ((person || place) && !open->self_closing) {
            auto text = tei_element_text(tokens, i + 1, name);
            if (!text) return std::unexpected(text.error());
            std::string value = normalised(text->first);
            if (person && !value.empty()) action.names.push_back({std::move(value), ref_or_key(*open)});
            if (place && !action.place) action.place = value.empty() ? ref_or_key(*open) : std::optional{value};
            i = text->second;
            continue;
        }
        if (place && !action.place) action.place = ref_or_key(*open);
        if (name == "date" && !action.date) {
            // Attribute names arrive lower-cased.
            for (std::string_view attribute : {"when", "from", "notbefore", "notafter"}) {
                if ((action.date = attr_value(*open, attribute))) break;
            }
        }
        auto next = skip_element(tokens, i);
        if (!next) return std::unexpected(next.error());
        i = *next;
    }
    return i;
}

bool is_author_line(const ParaNode& block) {
    const auto* paragraph = block.node.get_if<para::Paragraph>();
    if (!paragraph || paragraph->content.size() != 1) return false;
    const auto* sim = paragraph->content.front().node.get_if<endo::SimSpan>();
    return sim && sim->sim == "=:";
}

void emit_action(const CorrespAction& action, std::string_view type, bool author_exists, std::vector<ParaNode>& out) {
    const bool sending = type == "sent" || type == "sending";
    const bool receiving = type == "received" || type == "receiving";
    for (const CorrespName& name : action.names) {
        std::vector<EndoNode> children;
        if (name.key) children.push_back(make_slug_monosim("?:", *name.key));
        if (sending && !author_exists) {
            if (action.place) children.push_back(make_slug_monosim("?.", *action.place));
            if (action.date) children.push_back(make_slug_monosim("?-", *action.date));
        } else if (!receiving) {
            return;
        }
        children.push_back(text_node(name.text));
        out.push_back(paragraph_with_sim(sending && !author_exists ? "=:" : "-:", std::move(children), std::nullopt));
    }
}

Result<std::size_t> read_corresp_desc(Tokens tokens, std::size_t start, std::vector<ParaNode>& out) {
    const bool author_exists = std::any_of(out.begin(), out.end(), is_author_line);
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("correspDesc"));
        const XmlToken& token = tokens[i];
        if (is_close_named(token, "correspDesc")) return i + 1;
        const XmlOpen* open = as_open(token);
        if (!open || open->self_closing) {
            ++i;
            continue;
        }
        if (open->name != "correspAction") {
            auto next = find_matching_close(tokens, i + 1, open->name);
            if (!next) return std::unexpected(next.error());
            i = *next;
            continue;
        }
        CorrespAction action;
        auto end = read_action(tokens, i + 1, action);
        if (!end) return std::unexpected(end.error());
        emit_action(action, attr_value(*open, "type").value_or(""), author_exists, out);
        i = *end < tokens.size() ? *end + 1 : *end;
    }
}

// The start tags of the children of the element whose start tag stands at
// `at`, when it holds elements alone (blank text between them aside).
std::optional<std::vector<std::size_t>> element_children(Tokens tokens, std::size_t at) {
    const std::string& name = as_open(tokens[at])->name;
    std::vector<std::size_t> children;
    for (std::size_t i = at + 1; i < tokens.size();) {
        if (is_close_named(tokens[i], name)) return children;
        if (const XmlText* text = as_text(tokens[i])) {
            if (!trim_white_space(text->text).empty()) return std::nullopt;
            ++i;
            continue;
        }
        const XmlOpen* child = as_open(tokens[i]);
        if (!child) return std::nullopt;
        children.push_back(i);
        if (child->self_closing) {
            ++i;
            continue;
        }
        auto next = find_matching_close(tokens, i + 1, child->name);
        if (!next) return std::nullopt;
        i = *next;
    }
    return std::nullopt;
}

// The parts of a personal name: identifiers, dates and variant names (a pen
// name, a short form) beside them are not.
bool is_name_part(std::string_view name) {
    return name == "forename" || name == "surname" || name == "nameLink" || name == "genName" ||
           name == "roleName" || name == "addName";
}

// An author written as elements alone: its first name (a later one gives
// the same name in another language or form), its identifiers aside. A name
// of forename, surname and the like is those parts in the order written, a
// surname first in the inverted form "Surname, Forename"; a name without
// them is all its parts. The words of one part never join those of the
// next. None for an author that holds text of its own, which reads as it
// stands.
Result<std::optional<std::vector<EndoNode>>> author_parts(Tokens tokens, std::size_t at, TeiContext& context) {
    std::optional<std::vector<std::size_t>> parts = element_children(tokens, at);
    if (!parts) return std::nullopt;
    std::erase_if(*parts, [&](std::size_t part) { return as_open(tokens[part])->name == "idno"; });
    if (parts->empty()) return std::nullopt;
    const XmlOpen& first = *as_open(tokens[parts->front()]);
    if (first.name == "persName" || first.name == "name") {
        if (first.self_closing) return std::nullopt;
        std::optional<std::vector<std::size_t>> inner = element_children(tokens, parts->front());
        if (inner && !inner->empty()) {
            parts = std::move(inner);
        } else {
            parts = std::vector<std::size_t>{parts->front()};
        }
    }
    std::vector<std::size_t> names;
    std::copy_if(parts->begin(), parts->end(), std::back_inserter(names),
                 [&](std::size_t part) { return is_name_part(as_open(tokens[part])->name); });
    if (!names.empty()) parts = std::move(names);
    std::vector<EndoNode> run;
    bool inverted = false;
    bool forenames = false;
    for (std::size_t part : *parts) {
        const XmlOpen& open = *as_open(tokens[part]);
        if (open.self_closing) continue;
        auto content = convert_tei_content(tokens, part + 1, open.name, context);
        if (!content) return std::unexpected(content.error());
        trim_endo_nodes(content->run);
        if (content->run.empty()) continue;
        if (run.empty()) inverted = open.name == "surname";
        // The inverted form sets the forenames after the surname.
        const bool comma = inverted && !forenames && open.name == "forename";
        forenames = forenames || open.name == "forename";
        if (!run.empty()) run.push_back(text_node(comma ? ", " : " "));
        append_run(run, std::move(content->run));
    }
    return run;
}

Result<std::size_t> read_title(Tokens tokens, std::size_t at, bool main_title, std::vector<ParaNode>& out,
                               TeiContext& context) {
    const XmlOpen& open = *as_open(tokens[at]);
    if (open.name == "author") {
        const std::uint64_t notes = context.note_counter;
        auto parts = author_parts(tokens, at, context);
        if (!parts) return std::unexpected(parts.error());
        if (*parts) {
            context.note_counter = notes;
            if (!(*parts)->empty()) out.push_back(paragraph_with_sim("=:", std::move(**parts), std::nullopt));
            return find_matching_close(tokens, at + 1, "author");
        }
    }
    const std::uint64_t notes = context.note_counter;
    auto content = convert_tei_content(tokens, at + 1, open.name, context);
    if (!content) return std::unexpected(content.error());
    std::optional<std::string_view> sim = open.name == "title" ? title_sim(attr_value(open, "type"), main_title)
                                          : open.name == "author" ? std::optional<std::string_view>("=:")
                                                                  : std::optional<std::string_view>("=;");
    if (!sim) {
        context.note_counter = notes;
        return content->next;
    }
    out.push_back(paragraph_with_sim(*sim, std::move(content->run), std::nullopt));
    append_blocks(out, std::move(content->blocks));
    return content->next;
}

Result<BlocksResult> read_tei_person(Tokens tokens, std::size_t start, std::string_view element,
                                     std::optional<std::string> onym, TeiContext& context) {
    std::optional<std::vector<EndoNode>> name;
    std::vector<ParaNode> description;
    std::vector<ParaNode> extras;
    const std::string where = " in <" + std::string(element) + ">";
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error(element));
        const XmlToken& token = tokens[i];
        if (as_text(token)) {
            ++i;
            continue;
        }
        if (const XmlClose* close = as_close(token)) {
            if (close->name != element) return std::unexpected(unsupported_error(token, where));
            BlocksResult out;
            out.next = i + 1;
            if (name) trim_endo_nodes(*name);
            if (name && !name->empty()) {
                if (description.empty()) {
                    out.blocks.push_back(paragraph_with_sim(":!", std::move(*name), std::move(onym)));
                } else {
                    ParaNode character = para_sim(":!!", std::move(*name), std::move(description));
                    character.node.get<para::SimBlock>().set_onym(std::move(onym));
                    out.blocks.push_back(std::move(character));
                }
            }
            append_blocks(out.blocks, std::move(extras));
            return out;
        }
        const XmlOpen& open = *as_open(token);
        Result<std::size_t> next = skip_element(tokens, i);
        if (!open.self_closing && open.name == "note" && description.empty()) {
            auto body = convert_tei_note_body(tokens, i + 1, context);
            if (!body) return std::unexpected(body.error());
            description = std::move(body->blocks);
            next = body->next;
        } else if (!open.self_closing && open.name == "persName" && !name) {
            auto content = convert_tei_content(tokens, i + 1, "persName", context);
            if (!content) return std::unexpected(content.error());
            name = std::move(content->run);
            extras = std::move(content->blocks);
            next = content->next;
        }
        if (!next) return std::unexpected(next.error());
        i = *next;
    }
}

}  // namespace

Result<std::pair<std::string, std::size_t>> tei_element_text(Tokens tokens, std::size_t start,
                                                             std::string_view name) {
    std::string text;
    std::size_t depth = 0;
    for (std::size_t i = start; i < tokens.size(); ++i) {
        const XmlToken& token = tokens[i];
        if (const XmlOpen* open = as_open(token)) {
            if (!open->self_closing) ++depth;
        } else if (const XmlText* run = as_text(token)) {
            text += decode_xml_entities(run->text);
        } else if (depth == 0 && is_close_named(token, name)) {
            return std::pair{collapse_white_space(text), i + 1};
        } else if (depth > 0) {
            --depth;
        }
    }
    return std::unexpected(unterminated_error(name));
}

std::optional<std::string> xml_id_onym(const XmlOpen& open) {
    auto id = attr_value(open, "xml:id");
    if (!id || !is_name_token(*id)) return std::nullopt;
    return id;
}

Result<BlocksResult> read_list_person(Tokens tokens, std::size_t start, TeiContext& context) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_limit_error());
    BlocksResult out;
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("listPerson"));
        const XmlToken& token = tokens[i];
        if (as_text(token)) {
            ++i;
            continue;
        }
        if (const XmlClose* close = as_close(token)) {
            if (close->name != "listPerson") return std::unexpected(unsupported_error(token, " in <listPerson>"));
            out.next = i + 1;
            return out;
        }
        const XmlOpen& open = *as_open(token);
        Result<BlocksResult> part = BlocksResult{{}, 0};
        if (open.self_closing) {
            ++i;
            continue;
        }
        if (open.name == "head") {
            auto content = convert_tei_content(tokens, i + 1, "head", context);
            if (!content) return std::unexpected(content.error());
            trim_endo_nodes(content->run);
            BlocksResult head;
            head.blocks.push_back(paragraph_with_sim("#_", std::move(content->run), std::nullopt));
            append_blocks(head.blocks, std::move(content->blocks));
            head.next = content->next;
            part = std::move(head);
        } else if (open.name == "person" || open.name == "personGrp") {
            part = read_tei_person(tokens, i + 1, open.name, xml_id_onym(open), context);
        } else if (open.name == "listPerson") {
            part = read_list_person(tokens, i + 1, context);
        } else {
            auto next = find_matching_close(tokens, i + 1, open.name);
            if (!next) return std::unexpected(next.error());
            i = *next;
            continue;
        }
        if (!part) return std::unexpected(part.error());
        append_blocks(out.blocks, std::move(part->blocks));
        i = part->next;
    }
}

Result<std::size_t> read_tei_header(Tokens tokens, std::size_t start, std::vector<ParaNode>& out,
                                    TeiContext& context) {
    auto main_title = has_main_title(tokens, start);
    if (!main_title) return std::unexpected(main_title.error());
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("teiHeader"));
        const XmlToken& token = tokens[i];
        if (is_close_named(token, "teiHeader")) return i + 1;
        const XmlOpen* open = as_open(token);
        if (!open || open->self_closing || is_header_container(open->name)) {
            ++i;
            continue;
        }
        Result<std::size_t> next = i + 1;
        if (open->name == "title" || open->name == "author" || open->name == "editor") {
            next = read_title(tokens, i, *main_title, out, context);
        } else if (open->name == "listPerson") {
            auto persons = read_list_person(tokens, i + 1, context);
            if (!persons) return std::unexpected(persons.error());
            append_blocks(out, std::move(persons->blocks));
            next = persons->next;
        } else if (open->name == "correspDesc") {
            next = read_corresp_desc(tokens, i + 1, out);
        } else {
            next = find_matching_close(tokens, i + 1, open->name);
        }
        if (!next) return std::unexpected(next.error());
        i = *next;
    }
}

}  // namespace tolvo::vemra::tei
