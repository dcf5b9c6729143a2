// The book level of a USX document: books, paragraphs by style, poetry
// and stanza breaks, and chapters.
#include "libs/vemra/import/usx/usx.h"

#include <optional>
#include <utility>
#include <variant>

#include "core/text/white_space.h"
#include "libs/vemra/import/scripture/references.h"
#include "libs/vemra/import/scripture/scripture.h"
#include "libs/vemra/import/usx/inline.h"
#include "libs/vemra/import/xml/tokenizer.h"
#include "libs/vemra/text/names.h"
#include "unicode/case.h"

namespace tolvo::vemra {
namespace usx {
namespace {

bool is_blank(const std::vector<EndoNode>& nodes) {
    for (const EndoNode& node : nodes) {
        const auto* text = node.node.get_if<endo::Text>();
        if (!text || !trim_white_space(text->text).empty()) return false;
    }
    return true;
}

// What the walk over the book level holds.
struct UsxState {
    std::vector<ParaNode> books;
    std::optional<std::string> code;
    std::vector<ParaNode> blocks;
    PendingPoetry poetry;

    void finish_book() {
        flush_stichoi(poetry, blocks);
        books.push_back(book_para_sim(*code, std::move(blocks)));
        blocks.clear();
    }
};

Result<std::size_t> read_book(Tokens tokens, const XmlOpen& open, std::size_t at, UsxState& state) {
    auto code = xml_attr(open.attrs, "code");
    if (!code) return std::unexpected(usx_error("<book> without a code"));
    if (state.code) state.finish_book();
    state.code = lower_text(*code);
    if (open.self_closing) return at;
    return find_matching_close(tokens, at, "book");
}

Result<std::size_t> read_para(Tokens tokens, const XmlOpen& open, std::size_t at, UsxState& state) {
    auto found = xml_attr(open.attrs, "style");
    if (!found) return std::unexpected(usx_error("<para> without a style"));
    const std::string style(*found);
    if (open.self_closing) {
        if (style == "b") state.poetry.break_stanza();
        return at;
    }
    auto content = convert_usx_inline(tokens, at, "para");
    if (!content) return std::unexpected(content.error());
    if (style == "b") {
        if (!is_blank(content->nodes)) return std::unexpected(usx_error("<para style=\"b\"> with content"));
        state.poetry.break_stanza();
        return content->next;
    }
    if (auto level = poetry_level(style)) {
        state.poetry.lines.push_back({phrase(std::move(*level), std::move(content->nodes))});
        return content->next;
    }
    flush_stichoi(state.poetry, state.blocks);
    std::string marker = normalize_marker(style);
    if (marker == "p") {
        state.blocks.push_back(ParaNode{para::Paragraph{std::move(content->nodes)}});
    } else if (is_paragraph_marker(marker) || is_heading_marker(marker)) {
        state.blocks.push_back(typed_block(std::move(marker), std::move(content->nodes)));
    } else if (marker != "usfm" && marker != "ide" && marker != "rem" && marker != "sts") {
        return std::unexpected(usx_error("unsupported para style `" + marker + "`"));
    }
    return content->next;
}

Result<std::size_t> read_book_level(Tokens tokens, std::size_t at, UsxState& state) {
    const XmlToken& token = tokens[at++];
    if (const auto* text = std::get_if<XmlText>(&token)) {
        if (trim_white_space(text->text).empty()) return at;
    } else if (const auto* close = std::get_if<XmlClose>(&token)) {
        if (close->name == "usx") return at;
    } else {
        const auto& open = std::get<XmlOpen>(token);
        if (open.name == "usx") return at;
        if (open.name == "book") return read_book(tokens, open, at, state);
        if (open.name == "para") return read_para(tokens, open, at, state);
        if (open.name == "chapter") {
            if (auto number = xml_attr(open.attrs, "number")) {
                flush_stichoi(state.poetry, state.blocks);
                state.blocks.push_back(chapter_paragraph(std::string(*number)));
            }
            return at;
        }
    }
    return std::unexpected(unexpected_token(token, "at book level"));
}

}  // namespace
}  // namespace usx

std::string usx_ref_target(std::string_view loc) {
    std::string target;
    std::size_t start = 0;
    while (true) {
        std::size_t end = loc.find(';', start);
        auto piece = usx_ref_to_osis(loc.substr(start, end == std::string_view::npos ? end : end - start));
        if (!piece) return text_slug(loc);
        if (!target.empty()) target += ",";
        target += *piece;
        if (end == std::string_view::npos) return target;
        start = end + 1;
    }
}

std::expected<VemraDocument, VemraError> import_usx(std::string_view text) {
    using namespace usx;
    auto tokens = tokenize_xml(text);
    if (!tokens) return std::unexpected(tokens.error());
    UsxState state;
    std::size_t at = 0;
    while (at < tokens->size()) {
        auto next = read_book_level(*tokens, at, state);
        if (!next) return std::unexpected(next.error());
        at = *next;
    }
    if (!state.code) return std::unexpected(usx_error("missing <book code>"));
    state.finish_book();
    return VemraDocument{"ve-usfm", std::move(state.books), std::nullopt};
}

}  // namespace tolvo::vemra
