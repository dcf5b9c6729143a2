#include "libs/vemra/text/lines.h"

#include <algorithm>
#include <array>

#include "core/text/white_space.h"

namespace tolvo::vemra {
namespace {

constexpr std::array<std::string_view, 12> kBuiltinStyles{
    "Title",     "Quote",      "Author",     "Caption",      "Subtitle",     "Abstract",
    "BlockText", "SourceCode", "Quotations", "ImageCaption", "TableCaption", "IntenseQuote"};

constexpr std::array<std::string_view, 13> kDivisionSymbols{
    "#", "_", "##", "==", ":=", ":#", "_=", "_-", "_:", "_/", "###", "===", "####"};

}  // namespace

std::vector<std::string> split_document_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        while (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

std::vector<std::string_view> collect_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

namespace {

template <class Lines>
std::string join_range(const Lines& lines, std::size_t from, std::size_t to, char separator) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out += separator;
        out += lines[i];
    }
    return out;
}

}  // namespace

std::string joined_lines(const std::vector<std::string_view>& lines, std::size_t from, std::size_t to, char separator) {
    return join_range(lines, from, to, separator);
}

std::string join_lines(std::span<const std::string> lines) { return join_range(lines, 0, lines.size(), '\n'); }

bool is_blank_line(std::string_view line) { return trim_white_space(line).empty(); }

std::vector<std::string_view> trimmed_nonempty_texts(const std::vector<std::string_view>& texts) {
    std::vector<std::string_view> out;
    for (std::string_view text : texts) {
        std::string_view trimmed = trim_white_space(text);
        if (!trimmed.empty()) out.push_back(trimmed);
    }
    return out;
}

std::vector<std::string_view> strip_quote_markers(const std::vector<std::string_view>& lines) {
    std::vector<std::string_view> out;
    out.reserve(lines.size());
    for (std::string_view line : lines) {
        if (line.starts_with("> ")) {
            line.remove_prefix(2);
        } else if (line.starts_with('>')) {
            line.remove_prefix(1);
        }
        out.push_back(line);
    }
    return out;
}

bool is_custom_xml_part_name(std::string_view name) {
    return name.size() >= 10 && name.starts_with("customXml/") && name.ends_with(".xml") &&
           name.find("itemProps") == std::string_view::npos;
}

std::optional<std::string_view> first_builtin_style(const std::vector<std::string_view>& names) {
    for (std::string_view name : names) {
        auto it = std::find(kBuiltinStyles.begin(), kBuiltinStyles.end(), name);
        if (it != kBuiltinStyles.end()) return *it;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> first_mapped_style(const std::vector<std::string_view>& names,
                                                const std::map<std::string, std::uint64_t>& map) {
    for (std::string_view name : names) {
        auto it = map.find(std::string(name));
        if (it != map.end()) return it->second;
    }
    return std::nullopt;
}

std::optional<std::string> known_text_or_none(std::optional<std::string> text,
                                              const std::set<std::string>& known) {
    if (!text || !known.contains(*text)) return std::nullopt;
    return text;
}

bool has_division_block(const std::vector<ParaNode>& blocks) {
    return std::any_of(blocks.begin(), blocks.end(), [](const ParaNode& block) {
        const auto* sim = block.node.get_if<para::SimBlock>();
        return sim && std::find(kDivisionSymbols.begin(), kDivisionSymbols.end(), sim->sim) !=
                          kDivisionSymbols.end();
    });
}

}  // namespace tolvo::vemra
