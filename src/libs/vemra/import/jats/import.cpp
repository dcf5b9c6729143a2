// The driver: the article's top level, the front matter and its
// contributors, and the assembly of the document.
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/jats/convert.h"
#include "libs/vemra/import/jats/jats.h"
#include "libs/vemra/import/xml/tokenizer.h"

namespace tolvo::vemra {
namespace jats {
namespace {

bool is_open_named(const XmlToken& token, std::string_view name) {
    const auto* open = std::get_if<XmlOpen>(&token);
    return open && open->name == name;
}

Result<std::size_t> read_contrib(Tokens tokens, std::size_t start, std::vector<ParaNode>& body) {
    std::string surname, given, whole;
    for (std::size_t i = start; i < tokens.size();) {
        if (is_close_named(tokens[i], "contrib")) {
            std::string name = person_name(whole, surname, given, " ", false);
            if (!name.empty()) body.push_back(paragraph_with_sim("=:", {EndoNode{endo::Text{std::move(name)}}}, std::nullopt));
            return i + 1;
        }
        const auto* open = std::get_if<XmlOpen>(&tokens[i]);
        std::string* part = !open                          ? nullptr
                            : open->name == "surname"      ? &surname
                            : open->name == "given-names"  ? &given
                            : open->name == "string-name"  ? &whole
                                                           : nullptr;
        if (!part) {
            ++i;
            continue;
        }
        auto text = xml_element_text(tokens, i + 1, open->name);
        if (!text) return std::unexpected(std::move(text.error()));
        *part = std::move(text->text);
        i = text->next;
    }
    return std::unexpected(jats_error("unterminated <contrib>"));
}

Result<std::size_t> read_front(Tokens tokens, std::size_t start, std::uint64_t& counter, std::vector<ParaNode>& body) {
    std::size_t depth = 1;
    for (std::size_t i = start; i < tokens.size();) {
        const XmlToken& token = tokens[i];
        if (is_close_named(token, "front")) {
            if (--depth == 0) return i + 1;
            ++i;
            continue;
        }
        const auto* open = std::get_if<XmlOpen>(&token);
        Result<std::size_t> next = i + 1;
        if (open && open->name == "front") {
            ++depth;
        } else if (open && open->name == "article-title") {
            auto title = convert_jats_inline(tokens, i + 1, "article-title", counter);
            if (!title) return std::unexpected(std::move(title.error()));
            // The notes of the title follow it, so that their callouts lead somewhere.
            body.push_back(paragraph_with_sim("=", std::move(title->nodes), std::nullopt));
            extend_para_nodes(body, std::move(title->notes));
            next = title->next;
        } else if (open && open->name == "abstract") {
            auto blocks = convert_jats_blocks(tokens, i + 1, "abstract", 0, counter);
            if (!blocks) return std::unexpected(std::move(blocks.error()));
            body.push_back(make_rst_para_sim("=\"", {}, std::move(blocks->blocks), std::nullopt));
            next = blocks->next;
        } else if (open && open->name == "contrib") {
            next = read_contrib(tokens, i + 1, body);
        }
        if (!next) return std::unexpected(std::move(next.error()));
        i = *next;
    }
    return std::unexpected(jats_error("unterminated <front>"));
}

VemraError unexpected_at_top(const XmlToken& token) {
    return jats_error("unexpected " + xml_token_debug(token) + " at document level");
}

}  // namespace

std::string person_name(std::string_view whole, std::string_view surname, std::string_view given,
                        std::string_view separator, bool surname_first) {
    std::string name;
    if (!whole.empty()) {
        name = whole;
    } else if (given.empty()) {
        name = surname;
    } else if (surname_first) {
        name = std::string(surname) + std::string(separator) + std::string(given);
    } else {
        name = std::string(given) + std::string(separator) + std::string(surname);
    }
    return std::string(trim_white_space(name));
}

}  // namespace jats

std::expected<VemraDocument, VemraError> import_jats(std::string_view text) {
    using namespace jats;
    auto tokens = tokenize_xml(text);
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    close_empty_elements(*tokens);
    const Tokens all(*tokens);
    std::vector<ParaNode> body;
    std::vector<ParaNode> entries;
    std::uint64_t counter = 0;
    for (std::size_t i = 0; i < all.size();) {
        const XmlToken& token = all[i];
        Result<std::size_t> next = i + 1;
        if (is_blank_text(token) || is_open_named(token, "article") || is_close_named(token, "article")) {
            // passed over
        } else if (is_open_named(token, "front")) {
            next = read_front(all, i + 1, counter, body);
        } else if (is_open_named(token, "body")) {
            auto blocks = convert_jats_blocks(all, i + 1, "body", 0, counter);
            if (!blocks) return std::unexpected(std::move(blocks.error()));
            extend_para_nodes(body, std::move(blocks->blocks));
            next = blocks->next;
        } else if (is_open_named(token, "back")) {
            next = read_jats_back(all, i + 1, entries);
        } else {
            return std::unexpected(unexpected_at_top(token));
        }
        if (!next) return std::unexpected(std::move(next.error()));
        i = *next;
    }
    if (!entries.empty()) body.push_back(ParaNode{para::Englossis{"refmira", std::move(entries), {}, std::nullopt}});
    return VemraDocument{"solmira", std::move(body), std::nullopt};
}

}  // namespace tolvo::vemra
