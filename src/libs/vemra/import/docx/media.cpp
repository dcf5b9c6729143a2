// Pictures: the image a drawing or a VML shape embeds, recorded once per
// file name and shown as a media block after its paragraph, and the blocks
// of the text boxes it holds. Names are kept as text, never used as paths.
#include <utility>

#include "libs/vemra/import/docx/context.h"

namespace tolvo::vemra::docx {
namespace {

// The entry a relationship target names: the target below "word/".
std::string media_entry_name(std::string_view target) {
    while (target.starts_with("/word/")) target.remove_prefix(6);
    while (target.starts_with('/')) target.remove_prefix(1);
    return "word/" + std::string(target);
}

// What follows the last "/" or "\" of the target.
std::string media_file_name(std::string_view target) {
    const std::size_t cut = target.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? target : target.substr(cut + 1));
}

}  // namespace

Result<std::size_t> read_picture(DocxContext& context, Tokens tokens, std::size_t start, const XmlOpen& open,
                                 std::vector<ParaNode>& hoisted) {
    auto past = skip_docx_element(tokens, start, open.name);
    if (!past) return past;
    // A text box's paragraphs and tables are blocks of their own, and its pictures are read with them.
    std::optional<std::string_view> id;
    for (std::size_t i = start; i < *past;) {
        const XmlOpen* inner = as_open(tokens[i]);
        ++i;
        if (inner == nullptr) continue;
        if (inner->name == "w:txbxContent" && !inner->self_closing) {
            auto box = read_docx_blocks(context, tokens, i, "w:txbxContent");
            if (!box) return std::unexpected(std::move(box.error()));
            for (ParaNode& block : structure_docx_blocks(std::move(box->blocks))) hoisted.push_back(std::move(block));
            i = box->next;
        }
        if (id) continue;
        if (inner->name == "v:imagedata") id = docx_attr(*inner, "r:id");
        if (inner->name == "a:blip") id = docx_attr(*inner, "r:embed");
    }
    if (!id) return past;
    auto relationship = context.relationships.find(*id);
    if (relationship == context.relationships.end() || relationship->second.external) return past;
    const std::string& target = relationship->second.target;
    auto entry = context.package.find(media_entry_name(target));
    if (entry == context.package.end()) return past;
    std::string name = media_file_name(target);
    if (name.empty() || name == "." || name == "..") return past;
    if (context.media_names.insert(name).second) context.media_files.push_back(MediaFile{name, entry->second});
    if (!context.in_bibliography()) hoisted.push_back(ParaNode{para::Enmedia{"media/" + name}});
    return past;
}

}  // namespace tolvo::vemra::docx
