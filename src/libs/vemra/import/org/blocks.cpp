#include "libs/vemra/import/org/blocks.h"

#include "core/text/ascii_case.h"
#include "core/text/white_space.h"
#include "libs/vemra/import/delimiters.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/lines.h"

namespace tolvo::vemra {
namespace {

std::string upper_trimmed(std::string_view line) { return ascii_upper(trim_white_space(line)); }

bool starts_item(std::string_view line) {
    std::string_view body = trim_leading_white_space(line);
    return body.starts_with("- ") || parse_ordered_marker(body).has_value();
}

}  // namespace

std::expected<OrgBlock, VemraError> collect_org_block(const std::vector<std::string>& lines, std::size_t first,
                                                      std::string_view kind, std::string_view indent) {
    std::string upper_kind = ascii_upper(kind);
    std::vector<std::string_view> words = white_space_words(upper_kind);
    std::string closing = "#+END_" + std::string(words.empty() ? std::string_view() : words.front());
    bool counts_quotes = !words.empty() && words.front() == "QUOTE";
    std::size_t depth = 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
        std::string line = upper_trimmed(lines[i]);
        if (counts_quotes && line.starts_with("#+BEGIN_QUOTE")) {
            ++depth;
        } else if (line.starts_with(closing)) {
            if (depth == 0) {
                std::vector<std::string_view> body(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                                   lines.begin() + static_cast<std::ptrdiff_t>(i));
                for (std::string_view& line : body) {
                    if (line.starts_with(indent)) line.remove_prefix(indent.size());
                }
                return OrgBlock{joined_lines(body, 0, body.size(), '\n'), i + 1};
            }
            --depth;
        }
    }
    return std::unexpected(import_error(Importer::Org, "unterminated #+BEGIN_" + upper_kind));
}

OrgItemText collect_org_item_text(const std::vector<std::string>& lines, std::size_t at, std::string_view rest) {
    OrgItemText item{std::string(trim_white_space(rest)), at + 1};
    while (item.next < lines.size()) {
        const std::string& line = lines[item.next];
        std::string_view piece = trim_white_space(line);
        if (!line.starts_with("  ") || piece.empty() || starts_item(line) || piece.starts_with("#+")) break;
        item.text += ' ';
        item.text += piece;
        ++item.next;
    }
    return item;
}

}  // namespace tolvo::vemra
