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

// The labels of footnotes, which the parse does not keep: a reference holds
// the number of its definition instead (definitions are numbered in the order
// they are first referenced, and moved in that order to the end of the
// document), and a definition holds its label where no reader can ask for it.
// Both are read back from the text, so a marker and its note carry one label
// however its case was written at each.
class NoteLabels {
public:
    NoteLabels(cmark_node* document, std::string_view text);

    // The label of a definition as its "[^label]:" writes it.
    std::string of_definition(cmark_node* definition) const;
    // The label of the definition a reference's number names.
    std::string of_reference(std::string_view number) const;

private:
    std::string_view text_;
    std::vector<std::size_t> line_starts_;
    std::vector<cmark_node*> definitions_;  // by number, from 1
};

// A trailing "{#id .class key=value}" leaves the heading's text; its #id, if
// any, is returned.
std::optional<std::string> take_heading_attributes(std::string& text);

}  // namespace tolvo
