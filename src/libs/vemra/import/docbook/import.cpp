// The driver: the roots in order, each with its title paragraph first.
#include <utility>

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/docbook/convert.h"
#include "libs/vemra/import/docbook/docbook.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/xml/tokenizer.h"

namespace tolvo::vemra {

std::expected<VemraDocument, VemraError> import_docbook(std::string_view text) {
    using namespace docbook;
    auto tokens = tokenize_xml(text);
    if (!tokens) return std::unexpected(as_import_error(Importer::Docbook, std::move(tokens.error())));
    close_empty_elements(*tokens);
    const Tokens all(*tokens);
    std::vector<ParaNode> body;
    std::uint64_t counter = 0;
    for (std::size_t i = 0; i < all.size();) {
        if (is_blank_text(all[i])) {
            ++i;
            continue;
        }
        const auto* open = std::get_if<XmlOpen>(&all[i]);
        if (!open || (open->name != "book" && open->name != "article" && open->name != "chapter")) {
            return std::unexpected(docbook_error("unexpected " + xml_token_debug(all[i]) + " at document level"));
        }
        auto blocks = convert_docbook_blocks(all, i + 1, open->name, counter);
        if (!blocks) return std::unexpected(std::move(blocks.error()));
        if (auto title = jats::take_leading_title(blocks->blocks)) {
            body.push_back(paragraph_with_sim("=", std::move(*title), std::nullopt));
        }
        extend_para_nodes(body, std::move(blocks->blocks));
        i = blocks->next;
    }
    jats::strip_title_markers(body);
    return VemraDocument{"ve-docbook", std::move(body), std::nullopt};
}

}  // namespace tolvo::vemra
