// What the prose reader does around the cmark-gfm parse: keeping every
// footnote definition, in the place it was written, and heading attributes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct cmark_node;

namespace tolvo {

// cmark-gfm drops definitions nothing references and moves the others to the
// end; one appended line referencing every label keeps them all. It is fed
// to the parser after the text, so the text is not copied.
struct MarkdownSource {
    std::string appended_line;
    int own_lines = 0;      // lines of the text as given
    bool appended = false;  // whether the referencing line was added
};

MarkdownSource prepare_markdown_source(std::string_view text);

// The document's top-level blocks in the order they were written, without
// the appended line's paragraph.
std::vector<cmark_node*> source_order_blocks(cmark_node* document, const MarkdownSource& source);

// A trailing "{#id .class key=value}" leaves the heading's text; its #id, if
// any, is returned.
std::optional<std::string> take_heading_attributes(std::string& text);

}  // namespace tolvo
