// Markdown read as prose and rendered as a page: the first byte picks
// which, and whether the prose's reference list is read, under which
// standard. Every model node is asked its children, text, anchor, targets
// and referrers; every drafted text must stay valid to build from.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/html/adapter.h"
#include "text/model/model.h"
#include "text/readers/markdown/markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        const tolvo::HtmlAdapter page = tolvo::parse_html(tolvo::markdown_html(text));
        if (page.document().nodes.size() < 4) __builtin_trap();  // document, html, head, body
        return 0;
    }
    tolvo::TextModel model = tolvo::read_markdown_text(text);
    if (data[0] & 2) {
        static constexpr std::string_view kStandards[] = {"gost", "gb7714", "cmos", "ams"};
        if (!model.find_references(kStandards[(data[0] >> 2) & 3])) __builtin_trap();  // a known standard
    }
    for (tolvo::NodeId node = 0; node < model.blocks.size(); ++node) {
        (void)model.children(node);
        (void)model.text_node_path(node);
        (void)model.default_value(node);
        (void)model.property(node, "text");
        (void)model.property(node, "anchor");
        (void)model.resolve(node, "target", std::nullopt);
        (void)model.backlinks(node);
    }
    return 0;
}
