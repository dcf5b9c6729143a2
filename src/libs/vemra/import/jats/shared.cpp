#include "libs/vemra/import/jats/shared.h"

#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/xml/entities.h"
#include "libs/vemra/text/helpers.h"

namespace tolvo::vemra::jats {
namespace {

constexpr std::string_view kTitleMarker{"\0title", 6};

bool is_title_marker(const EndoNode& node) {
    const auto* sim = node.node.get_if<endo::SimSpan>();
    return sim && sim->sim == kTitleMarker;
}

}  // namespace

Result<TextAt> xml_element_text(Tokens tokens, std::size_t start, std::string_view name) {
    std::string text;
    for (std::size_t i = start; i < tokens.size(); ++i) {
        if (const auto* raw = std::get_if<XmlText>(&tokens[i])) {
            text += decode_xml_entities(raw->text);
            continue;
        }
        if (!is_close_named(tokens[i], name)) {
            return std::unexpected(
                import_error(Importer::Docbook, unsupported(tokens[i], " in <" + std::string(name) + ">")));
        }
        const std::size_t first = text.find_first_not_of('\n');
        if (first == std::string::npos) return TextAt{"", i + 1};
        return TextAt{text.substr(first, text.find_last_not_of('\n') + 1 - first), i + 1};
    }
    return std::unexpected(import_error(Importer::Docbook, "unterminated <" + std::string(name) + ">"));
}

ParaNode title_marker_paragraph(std::vector<EndoNode> title) {
    return paragraph_with_sim(kTitleMarker, std::move(title), std::nullopt);
}

std::optional<std::vector<EndoNode>> take_leading_title(std::vector<ParaNode>& blocks) {
    if (blocks.empty()) return std::nullopt;
    auto* paragraph = blocks.front().node.get_if<para::Paragraph>();
    if (!paragraph || paragraph->content.empty() || !is_title_marker(paragraph->content.front())) return std::nullopt;
    std::vector<EndoNode> title = std::move(paragraph->content.back().node.get<endo::SimSpan>().grammata);
    blocks.erase(blocks.begin());
    return title;
}

// Sim blocks nest no deeper than the guarded converters that built them.
void strip_title_markers(std::vector<ParaNode>& blocks) {
    for (ParaNode& block : blocks) {
        if (auto* paragraph = block.node.get_if<para::Paragraph>()) {
            if (paragraph->content.size() == 1 && is_title_marker(paragraph->content.front())) {
                std::vector<EndoNode> title = std::move(paragraph->content.front().node.get<endo::SimSpan>().grammata);
                paragraph->content = std::move(title);
            }
        } else if (auto* sim = block.node.get_if<para::SimBlock>()) {
            strip_title_markers(sim->grammata);
        }
    }
}

std::string next_footnote_label(std::uint64_t& counter) { return "n" + std::to_string(++counter); }

ParaNode footnote_body(std::vector<ParaNode> blocks, std::optional<std::string> onym) {
    return make_rst_para_sim("^", {}, std::move(blocks), std::move(onym));
}

void push_footnote(RunAt& run, std::string label, std::vector<ParaNode> blocks) {
    run.nodes.push_back(EndoNode{endo::Deixis{"^", label, {}, std::nullopt}});
    run.notes.push_back(footnote_body(std::move(blocks), std::move(label)));
}

void push_inline_text(std::vector<EndoNode>& nodes, std::string_view raw) {
    std::string text = collapse_white_space(decode_xml_entities(raw));
    if (!text.empty()) nodes.push_back(EndoNode{endo::Text{std::move(text)}});
}

std::string unsupported(const XmlToken& token, std::string_view where) {
    return "unsupported " + xml_token_debug(token) + std::string(where);
}

std::optional<std::string> attr_value(const XmlOpen& open, std::string_view name) {
    auto value = xml_attr(open.attrs, name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

}  // namespace tolvo::vemra::jats
