// The DOCX driver: the package opened, its tables read, the body walked and
// structured, the title and author completed from the core properties, then
// the note definitions and the bibliography appended.
#include <algorithm>
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/docx/context.h"
#include "libs/vemra/import/docx/package.h"

namespace tolvo::vemra {
namespace docx {
namespace {

Result<std::vector<ParaNode>> front_matter(const DocxPackage& package, const std::vector<ParaNode>& blocks) {
    std::vector<ParaNode> front;
    if (!package.contains("docProps/core.xml")) return front;
    auto tokens = package_part_tokens(package, "docProps/core.xml");
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    if (!has_title_paragraph(blocks)) {
        if (auto title = first_element_text(*tokens, "dc:title"))
            front.push_back(docx_sim_paragraph("=", {text_node(std::move(*title))}));
    }
    if (!has_author_paragraph(blocks)) {
        if (auto creator = first_element_text(*tokens, "dc:creator"))
            front.push_back(docx_sim_paragraph("=:", {text_node(std::move(*creator))}));
    }
    return front;
}

bool has_entry_for(const std::vector<ParaNode>& entries, std::string_view key) {
    return std::any_of(entries.begin(), entries.end(), [key](const ParaNode& block) {
        const auto* sim = block.node.get_if<para::SimBlock>();
        return sim != nullptr && trim_white_space(inline_plain_text(sim->lemma())) == key;
    });
}

Result<void> append_bibliography(DocxContext& context, std::vector<ParaNode>& blocks) {
    auto entries = read_word_sources(context.package);
    if (!entries) return std::unexpected(std::move(entries.error()));
    for (auto& [key, entry] : context.cited_entries) {
        if (!has_entry_for(*entries, key)) entries->push_back(std::move(entry));
    }
    if (!entries->empty()) blocks.push_back(ParaNode{para::Englossis{"refmira", std::move(*entries), {}, std::nullopt}});
    return {};
}

Result<DocxContext> read_tables(const DocxPackage& package, const DocxPlatform& platform) {
    auto styles = package_part_tokens(package, "word/styles.xml");
    if (!styles) return std::unexpected(std::move(styles.error()));
    auto numbering = package_part_tokens(package, "word/numbering.xml");
    if (!numbering) return std::unexpected(std::move(numbering.error()));
    auto relationships = package_part_tokens(package, "word/_rels/document.xml.rels");
    if (!relationships) return std::unexpected(std::move(relationships.error()));
    DocxContext context(package, platform);
    context.styles = read_style_maps(*styles);
    context.numbering = read_numbering_maps(*numbering);
    context.relationships = read_relationships(*relationships);
    return context;
}

}  // namespace
}  // namespace docx

std::expected<std::pair<VemraDocument, std::vector<MediaFile>>, VemraError> import_docx_parts_with(
    std::string_view bytes, const DocxPlatform& platform) {
    using namespace docx;
    auto package = open_docx_package(bytes, platform);
    if (!package) return std::unexpected(std::move(package.error()));
    auto context = read_tables(*package, platform);
    if (!context) return std::unexpected(std::move(context.error()));
    auto tokens = package_part_tokens(*package, "word/document.xml");
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    auto body = std::find_if(tokens->begin(), tokens->end(), [](const XmlToken& token) {
        const XmlOpen* open = as_open(token);
        return open != nullptr && open->name == "w:body";
    });
    if (body == tokens->end()) return std::unexpected(docx_import_error("word/document.xml has no w:body"));
    auto read = read_docx_blocks(*context, *tokens, static_cast<std::size_t>(body - tokens->begin()) + 1, "w:body");
    if (!read) return std::unexpected(std::move(read.error()));
    std::vector<ParaNode> blocks = structure_docx_blocks(std::move(read->blocks));
    auto front = front_matter(*package, blocks);
    if (!front) return std::unexpected(std::move(front.error()));
    if (!front->empty()) {
        std::move(blocks.begin(), blocks.end(), std::back_inserter(*front));
        blocks = std::move(*front);
    }
    for (NoteDefinition& note : context->note_definitions) {
        ParaNode block = docx_para_sim(note.symbol, std::move(note.body));
        block.node.get<para::SimBlock>().set_onym(std::move(note.onym));
        blocks.push_back(std::move(block));
    }
    if (auto done = append_bibliography(*context, blocks); !done) return std::unexpected(std::move(done.error()));
    VemraDocument document{"solmira", std::move(blocks), std::nullopt};
    return std::pair{std::move(document), std::move(context->media_files)};
}

}  // namespace tolvo::vemra
