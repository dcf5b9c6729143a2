// Plain text: paragraphs at blank lines, their lines joined with one blank.
#include "core/interrupt/interrupt.h"
#include "core/text/white_space.h"
#include "text/model/builder.h"

namespace tolvo {

TextModel TextModel::from_plain_text(std::string_view text) {
    TextModelBuilder builder;
    builder.reserve_text(text.size());
    std::string paragraph;
    auto end_paragraph = [&] {
        if (paragraph.empty()) return;
        builder.add(draft::Paragraph{std::move(paragraph)});
        paragraph.clear();
    };
    InterruptTicker ticker;
    while (!text.empty() && !ticker.tick()) {
        const std::size_t cut = text.find('\n');
        std::string_view line = text.substr(0, cut);
        text.remove_prefix(cut == std::string_view::npos ? text.size() : cut + 1);
        if (cut != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        line = trim_white_space(line);
        if (line.empty()) {
            end_paragraph();
            continue;
        }
        if (!paragraph.empty()) paragraph.push_back(' ');
        paragraph.append(line);
    }
    end_paragraph();
    return std::move(builder).finish();
}

}  // namespace tolvo
