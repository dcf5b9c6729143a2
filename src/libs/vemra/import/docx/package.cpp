// The package held in memory, its parts as text and tokens, and the tests
// and builders the driver uses on block lists.
#include <algorithm>
#include <utility>

#include "core/text/white_space.h"
#include "core/ooxml/package.h"
#include "libs/vemra/import/docx/context.h"
#include "libs/vemra/import/docx/package.h"
#include "libs/vemra/import/xml/tokenizer.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra::docx {

namespace {

constexpr std::string_view kMainPart = "word/document.xml";

// A package whose main document the package relationships place elsewhere is read as if its
// parts lay at the usual names: the main document's folder becomes "word/", and the parts its
// relationships name for styles, numbering and notes take their usual names there. The
// relationship decides even where a part has the usual name.
void place_main_part(DocxPackage& package) {
    const auto root = package.find("_rels/.rels");
    if (root == package.end()) return;
    const std::string main = ooxml::main_part_name(utf8_text(code_points(root->second)), kMainPart,
                                                   [&](std::string_view name) { return package.contains(name); });
    if (main == kMainPart || !package.contains(main)) return;
    const std::size_t slash = main.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : main.substr(0, slash + 1);
    DocxPackage placed;
    for (auto& [name, bytes] : package) {
        if (name.starts_with(folder)) placed.insert_or_assign("word/" + name.substr(folder.size()), bytes);
    }
    const auto rels = package.find(ooxml::relationships_part_name(main));
    const std::vector<ooxml::PackageRelationship> relationships =
        rels == package.end() ? std::vector<ooxml::PackageRelationship>{}
                              : ooxml::read_package_relationships(utf8_text(code_points(rels->second)));
    for (auto [type, usual] : {std::pair<std::string_view, std::string_view>{"styles", "word/styles.xml"},
                               {"numbering", "word/numbering.xml"}, {"footnotes", "word/footnotes.xml"},
                               {"endnotes", "word/endnotes.xml"}, {"comments", "word/comments.xml"}}) {
        const std::optional<std::string> part = ooxml::related_part(relationships, main, type);
        if (!part) continue;
        if (const auto found = package.find(*part); found != package.end()) placed.insert_or_assign(std::string(usual), found->second);
    }
    // The usual name's relationships belong to the usual part, not to this one.
    constexpr std::string_view kMainRelationships = "word/_rels/document.xml.rels";
    if (rels != package.end()) {
        placed.insert_or_assign(std::string(kMainRelationships), rels->second);
    } else {
        placed.erase(std::string(kMainRelationships));
        package.erase(std::string(kMainRelationships));
    }
    placed.insert_or_assign(std::string(kMainPart), package.find(main)->second);
    for (auto& [name, bytes] : placed) package.insert_or_assign(name, std::move(bytes));
}

}  // namespace

Result<DocxPackage> open_docx_package(std::string_view bytes, const DocxPlatform& platform, PackageBounds bounds) {
    auto archive = platform.open_archive(bytes);
    if (!archive) return std::unexpected(docx_import_error("not a zip: " + archive.error()));
    DocxPackage package;
    std::uint64_t budget = bounds.package;
    const std::vector<DocxArchiveEntry>& entries = (*archive)->entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].directory) continue;
        // Each entry is bounded on its own and by what the earlier ones left.
        std::expected<std::string, std::string> read = (*archive)->read(i, std::min(bounds.entry, budget));
        if (!read) return std::unexpected(docx_import_error(entries[i].name + ": " + read.error()));
        budget -= std::min<std::uint64_t>(budget, read->size());
        package.insert_or_assign(entries[i].name, std::move(*read));
    }
    place_main_part(package);
    if (!package.contains(kMainPart))
        return std::unexpected(docx_import_error("word/document.xml is missing: not a Word document"));
    return package;
}

std::optional<std::string> package_part_text(const DocxPackage& package, std::string_view name) {
    auto found = package.find(name);
    if (found == package.end()) return std::nullopt;
    std::string text = utf8_text(code_points(found->second));
    // The parts are read by their usual prefixes, whatever the writer bound the namespaces to.
    if (std::optional<std::string> renamed = ooxml::conventional_prefixes(text)) return renamed;
    return text;
}

Result<std::vector<XmlToken>> package_part_tokens(const DocxPackage& package, std::string_view name) {
    std::optional<std::string> text = package_part_text(package, name);
    if (!text) return std::vector<XmlToken>{};
    return tokenize_xml(*text);
}

std::optional<std::string> first_element_text(Tokens tokens, std::string_view name) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const XmlOpen* open = as_open(tokens[i]);
        if (open == nullptr || open->name != name) continue;
        if (open->self_closing) return std::nullopt;
        std::string text(trim_white_space(element_text(tokens, i + 1, name).first));
        if (text.empty()) return std::nullopt;
        return text;
    }
    return std::nullopt;
}

namespace {

bool has_sim_paragraph(const std::vector<ParaNode>& blocks, std::string_view sim) {
    return std::any_of(blocks.begin(), blocks.end(), [sim](const ParaNode& block) {
        const auto* paragraph = block.node.get_if<para::Paragraph>();
        if (paragraph == nullptr || paragraph->content.size() != 1) return false;
        const auto* span = paragraph->content.front().node.get_if<endo::SimSpan>();
        return span != nullptr && span->sim == sim;
    });
}

}  // namespace

bool has_title_paragraph(const std::vector<ParaNode>& blocks) { return has_sim_paragraph(blocks, "="); }

bool has_author_paragraph(const std::vector<ParaNode>& blocks) { return has_sim_paragraph(blocks, "=:"); }

std::vector<ParaNode> prepend_paragraph(std::vector<EndoNode> run, std::vector<ParaNode> blocks) {
    if (run.empty()) return blocks;
    std::vector<ParaNode> out;
    out.reserve(blocks.size() + 1);
    out.push_back(plain_paragraph(std::move(run)));
    std::move(blocks.begin(), blocks.end(), std::back_inserter(out));
    return out;
}

}  // namespace tolvo::vemra::docx
