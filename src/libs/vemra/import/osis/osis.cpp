// The document and book levels of an OSIS text: book divisions, paragraphs,
// titles, speakers, chapters, line groups and verses standing in a book.
#include "libs/vemra/import/osis/osis.h"

#include <utility>
#include <variant>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/osis/inline.h"
#include "libs/vemra/import/scripture/scripture.h"
#include "libs/vemra/import/xml/tokenizer.h"
#include "libs/vemra/text/helpers.h"
#include "unicode/case.h"

namespace tolvo::vemra::osis {
namespace {

bool is_blank_text(const XmlToken& token) {
    const auto* text = std::get_if<XmlText>(&token);
    return text && trim_white_space(text->text).empty();
}

VemraError unexpected_token(const XmlToken& token, std::string_view where) {
    return unexpected_token_error(Importer::Osis, token, where);
}

// An element's content as trimmed inline nodes; a self-closing element has none.
Result<Converted> trimmed_content(Tokens tokens, const XmlOpen& open, std::size_t at) {
    if (open.self_closing) return Converted{{}, at};
    auto content = convert_osis_inline(tokens, at, open.name);
    if (content) trim_endo_nodes(content->nodes);
    return content;
}

std::string title_marker(std::string_view type) {
    if (type == "main") return "mt1";
    if (type == "psalm") return "d";
    if (type == "scope") return "mr";
    if (type == "parallel") return "r";
    if (type == "acrostic") return "qa";
    if (type == "runningHead") return "h";
    if (type == "chapterLabel") return "cl";
    return "s1";
}

void push_verse_start(std::vector<EndoNode>& nodes, const XmlOpen& open) {
    if (xml_attr(open.attrs, "eid")) {
        nodes.push_back(verse_end_mark());
        return;
    }
    if (auto number = osis_number_label(open.attrs)) push_verse_monosim(nodes, std::move(*number));
}

struct Strophes {
    std::vector<Strophe> strophes;
    std::size_t next = 0;
};

Result<Strophes> convert_osis_lg(Tokens tokens, std::size_t at) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Osis));
    Strophes out;
    Strophe current;
    // Verse starts that stand between lines open the next line.
    std::vector<EndoNode> pending;
    auto close_strophe = [&] {
        if (!current.empty()) out.strophes.push_back(std::move(current));
        current.clear();
    };
    auto last_line = [&]() -> Stichos* {
        if (!current.empty()) return &current.back();
        if (!out.strophes.empty() && !out.strophes.back().empty()) return &out.strophes.back().back();
        return nullptr;
    };
    while (at < tokens.size()) {
        const XmlToken& token = tokens[at++];
        if (is_blank_text(token)) continue;
        if (const auto* close = std::get_if<XmlClose>(&token); close && close->name == "lg") {
            // A verse that starts after the last line starts at that line's end.
            if (Stichos* line = last_line()) append_endo_nodes(*line, std::exchange(pending, {}));
            close_strophe();
            out.next = at;
            return out;
        }
        const auto* open = std::get_if<XmlOpen>(&token);
        if (open && open->name == "l") {
            if (open->self_closing) continue;
            std::string level(xml_attr(open->attrs, "level").value_or("1"));
            auto line = trimmed_content(tokens, *open, at);
            if (!line) return std::unexpected(line.error());
            at = line->next;
            std::vector<EndoNode> nodes = std::exchange(pending, {});
            if (!nodes.empty() && !line->nodes.empty()) nodes.push_back(EndoNode{endo::Text{" "}});
            append_endo_nodes(nodes, std::move(line->nodes));
            current.push_back({phrase("q" + level, std::move(nodes))});
        } else if (open && open->name == "lb") {
            // A line break between lines adds nothing to them.
            if (open->self_closing) continue;
            auto close = find_matching_close(tokens, at, "lb");
            if (!close) return std::unexpected(close.error());
            at = *close;
        } else if (open && open->name == "verse") {
            // A verse that ends after its last line ends with that line.
            Stichos* line = last_line();
            if (xml_attr(open->attrs, "eid") && line != nullptr) line->push_back(verse_end_mark());
            else push_verse_start(pending, *open);
        } else if (const auto* end = std::get_if<XmlClose>(&token); end && end->name == "verse") {
            if (Stichos* line = last_line()) line->push_back(verse_end_mark());
        } else if (open && open->name == "lg") {
            close_strophe();
            if (open->self_closing) continue;
            auto nested = convert_osis_lg(tokens, at);
            if (!nested) return std::unexpected(nested.error());
            at = nested->next;
            for (Strophe& strophe : nested->strophes) out.strophes.push_back(std::move(strophe));
        } else {
            return std::unexpected(unexpected_token(token, "in an lg"));
        }
    }
    return std::unexpected(osis_error("unterminated <lg>"));
}

// Verses standing directly in a book, and the text between them, as one
// paragraph; the run ends at any other tag, which is read again.
Result<std::size_t> read_verse_run(Tokens tokens, std::size_t at, std::vector<ParaNode>& blocks) {
    std::vector<EndoNode> nodes;
    while (at < tokens.size()) {
        const XmlToken& token = tokens[at];
        if (const auto* text = std::get_if<XmlText>(&token)) {
            ++at;
            if (!trim_white_space(text->text).empty()) push_osis_text(nodes, *text);
            continue;
        }
        const auto* open = std::get_if<XmlOpen>(&token);
        if (!open || open->name != "verse") break;
        ++at;
        push_verse_start(nodes, *open);
        if (open->self_closing) continue;
        auto content = convert_osis_inline(tokens, at, "verse");
        if (!content) return std::unexpected(content.error());
        at = content->next;
        std::vector<EndoNode>& more = content->nodes;
        if (ends_with_monosim(nodes) && !more.empty()) {
            const auto* first = more.front().node.get_if<endo::Text>();
            if (first && !first->text.starts_with(' ')) nodes.push_back(EndoNode{endo::Text{" "}});
        }
        append_endo_nodes(nodes, std::move(more));
        nodes.push_back(verse_end_mark());
    }
    trim_endo_nodes(nodes);
    if (!nodes.empty()) blocks.push_back(ParaNode{para::Paragraph{std::move(nodes)}});
    return at;
}

void append_poetry(std::vector<Strophe> strophes, std::vector<ParaNode>& blocks) {
    if (strophes.empty()) return;
    if (!blocks.empty()) {
        if (auto* verse = blocks.back().node.get_if<para::StichoiBlock>()) {
            for (Strophe& strophe : strophes) verse->strophes.push_back(std::move(strophe));
            return;
        }
    }
    para::StichoiBlock verse;
    verse.sim = "~";
    verse.strophes = std::move(strophes);
    blocks.push_back(ParaNode{std::move(verse)});
}

// A paragraph that chapter milestones cross: the text on either side of
// each as a paragraph of its own, and the chapter between them in its own
// paragraph, as a chapter at book level stands.
void push_across_chapters(std::vector<EndoNode> nodes, std::vector<ParaNode>& blocks) {
    std::vector<EndoNode> piece;
    auto flush = [&] {
        trim_endo_nodes(piece);
        if (!piece.empty()) blocks.push_back(ParaNode{para::Paragraph{std::move(piece)}});
        piece.clear();
    };
    for (EndoNode& node : nodes) {
        if (!is_chapter_milestone(node)) {
            piece.push_back(std::move(node));
            continue;
        }
        flush();
        blocks.push_back(ParaNode{para::Paragraph{{std::move(node)}}});
    }
    flush();
}

struct Book {
    std::vector<ParaNode> blocks;
    std::size_t depth = 0;
    bool done = false;
};

Result<std::size_t> read_block_element(Tokens tokens, const XmlOpen& open, std::size_t at, Book& book) {
    const std::string& name = open.name;
    if (name == "div") {
        if (!open.self_closing) ++book.depth;
        return at;
    }
    if (name == "p") {
        auto content = trimmed_content(tokens, open, at);
        if (!content) return std::unexpected(content.error());
        push_across_chapters(std::move(content->nodes), book.blocks);
        return content->next;
    }
    if (name == "lg") {
        if (open.self_closing) return at;
        auto group = convert_osis_lg(tokens, at);
        if (!group) return std::unexpected(group.error());
        append_poetry(std::move(group->strophes), book.blocks);
        return group->next;
    }
    if (name == "title" || name == "speaker") {
        std::string_view type = xml_attr(open.attrs, "type").value_or("");
        auto content = trimmed_content(tokens, open, at);
        if (!content) return std::unexpected(content.error());
        if (name == "title" && type == "main") {
            if (auto short_title = xml_attr(open.attrs, "short")) {
                book.blocks.push_back(typed_block("h", {EndoNode{endo::Text{std::string(*short_title)}}}));
            }
        }
        book.blocks.push_back(typed_block(name == "title" ? title_marker(type) : "sp", std::move(content->nodes)));
        return content->next;
    }
    if (name == "chapter") {
        if (xml_attr(open.attrs, "eid")) return at;
        if (auto number = osis_number_label(open.attrs)) book.blocks.push_back(chapter_paragraph(std::move(*number)));
        return at;
    }
    if (name == "verse") return read_verse_run(tokens, at - 1, book.blocks);
    if ((name == "q" || name == "lb" || name == "milestone") && open.self_closing) return at;
    if (name == "lb" || name == "milestone") return find_matching_close(tokens, at, name);
    return std::unexpected(unexpected_token(XmlToken{open}, "at block level"));
}

// Elements that stand at block level and so end a run of text there.
bool is_block_element(std::string_view name) {
    return name == "div" || name == "p" || name == "lg" || name == "title" || name == "speaker" ||
           name == "chapter" || name == "verse" || name == "list" || name == "table" || name == "head";
}

// Text standing directly in a division (osisCore declares "div" mixed, as
// an introduction writes it): it and the inline elements that follow it, up
// to the next block or the division's end, are one paragraph.
Result<std::size_t> read_bare_text(Tokens tokens, std::size_t at, Book& book) {
    std::size_t end = at;
    while (end < tokens.size()) {
        if (std::holds_alternative<XmlText>(tokens[end])) {
            ++end;
            continue;
        }
        const auto* open = std::get_if<XmlOpen>(&tokens[end]);
        if (!open || is_block_element(open->name)) break;
        if (open->self_closing) {
            ++end;
            continue;
        }
        auto close = find_matching_close(tokens, end + 1, open->name);
        if (!close) return std::unexpected(close.error());
        end = *close;
    }
    std::vector<XmlToken> run(tokens.begin() + static_cast<std::ptrdiff_t>(at),
                              tokens.begin() + static_cast<std::ptrdiff_t>(end));
    run.emplace_back(XmlClose{"p"});
    auto content = convert_osis_inline(run, 0, "p");
    if (!content) return std::unexpected(content.error());
    trim_endo_nodes(content->nodes);
    push_across_chapters(std::move(content->nodes), book.blocks);
    return end;
}

Result<std::size_t> read_block_item(Tokens tokens, std::size_t at, Book& book) {
    const XmlToken& token = tokens[at++];
    if (const auto* close = std::get_if<XmlClose>(&token)) {
        if (close->name == "div") {
            if (book.depth == 0) book.done = true;
            else --book.depth;
            return at;
        }
        if (close->name == "chapter") return at;
        return std::unexpected(unexpected_token(token, "at block level"));
    }
    if (const auto* text = std::get_if<XmlText>(&token)) {
        if (trim_white_space(text->text).empty()) return at;
        return read_bare_text(tokens, at - 1, book);
    }
    return read_block_element(tokens, std::get<XmlOpen>(token), at, book);
}

// The book division whose start tag stands just before `at`.
Result<std::size_t> read_book(Tokens tokens, std::size_t at, std::string code, std::vector<ParaNode>& body) {
    Book book;
    while (!book.done) {
        if (at >= tokens.size()) return std::unexpected(osis_error("unterminated <div>"));
        auto next = read_block_item(tokens, at, book);
        if (!next) return std::unexpected(next.error());
        at = *next;
    }
    body.push_back(book_para_sim(std::move(code), std::move(book.blocks)));
    return at;
}

Result<std::size_t> read_document_item(Tokens tokens, std::size_t at, std::vector<ParaNode>& body) {
    const XmlToken& token = tokens[at++];
    if (const auto* open = std::get_if<XmlOpen>(&token)) {
        if (open->name == "div") {
            if (xml_attr(open->attrs, "type") != "book") return at;
            auto id = xml_attr(open->attrs, "osisid");
            if (!id) return std::unexpected(osis_error("book div without an osisID"));
            if (open->self_closing) {
                body.push_back(book_para_sim(lower_text(*id), {}));
                return at;
            }
            return read_book(tokens, at, lower_text(*id), body);
        }
        if (open->name == "osis" || open->name == "osisText") return at;
        if (open->name == "header" || open->name == "title") {
            return open->self_closing ? Result<std::size_t>(at) : find_matching_close(tokens, at, open->name);
        }
    } else if (const auto* close = std::get_if<XmlClose>(&token)) {
        if (close->name == "div" || close->name == "osis" || close->name == "osisText") return at;
    } else if (is_blank_text(token)) {
        return at;
    }
    return std::unexpected(unexpected_token(token, "at document level"));
}

}  // namespace
}  // namespace tolvo::vemra::osis

namespace tolvo::vemra {

std::expected<VemraDocument, VemraError> import_osis(std::string_view text) {
    auto tokens = tokenize_xml(text);
    if (!tokens) return std::unexpected(tokens.error());
    std::vector<ParaNode> body;
    std::size_t at = 0;
    while (at < tokens->size()) {
        auto next = osis::read_document_item(*tokens, at, body);
        if (!next) return std::unexpected(next.error());
        at = *next;
    }
    if (body.empty()) return std::unexpected(osis::osis_error("no book div found"));
    return VemraDocument{"ve-usfm", std::move(body), std::nullopt};
}

}  // namespace tolvo::vemra
