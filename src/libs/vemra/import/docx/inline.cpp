// Paragraph content: runs with their text and formatting, hyperlinks,
// bookmarks and simple fields. Complex fields, notes and pictures met in a
// run are handed to their readers.
#include <algorithm>
#include <array>
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/docx/context.h"
#include "libs/vemra/import/docx/table.h"
#include "libs/vemra/import/nesting.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra::docx {
namespace {

constexpr std::array<std::string_view, 6> kSkippedInline{"w:del", "w:moveFrom", "w:pPr",
                                                         "w:rPr", "w:sdtPr",    "w:sdtEndPr"};

constexpr std::array<std::string_view, 4> kSkippedInRun{"w:delText", "w:delInstrText", "w:ruby", "w:fldSimple"};

// The run's flags from its `w:rPr`, later properties overriding earlier.
Result<std::size_t> read_run_properties(Tokens tokens, std::size_t start, ShownFlags& flags) {
    auto past = skip_docx_element(tokens, start, "w:rPr");
    if (!past) return past;
    for (std::size_t i = start; i < *past; ++i) {
        const XmlOpen* open = as_open(tokens[i]);
        if (open == nullptr) continue;
        if (open->name == "w:b" || open->name == "w:bCs") {
            flags.bold = docx_flag_on(*open);
        } else if (open->name == "w:i" || open->name == "w:iCs") {
            flags.italic = docx_flag_on(*open);
        } else if (open->name == "w:rStyle") {
            const std::string_view style = docx_attr(*open, "w:val").value_or("");
            if (style == "Strong") flags.bold = true;
            if (style == "Emphasis") flags.italic = true;
            if (style == "HTMLCode" || style == "SourceCode" || style == "VerbatimChar") flags.code = true;
        }
    }
    return past;
}

// The character of a `w:sym`: hexadecimal, a Unicode scalar value.
std::optional<std::string> symbol_text(const XmlOpen& open) {
    std::string_view hex = docx_attr(open, "w:char").value_or("");
    if (hex.starts_with('+')) hex.remove_prefix(1);
    if (hex.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : hex) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    if (value >= 0x110000 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    std::string out;
    append_utf8(out, static_cast<std::uint32_t>(value));
    return out;
}

void show(DocxContext& context, std::vector<EndoNode>& nodes, ShownFlags flags, std::string_view text) {
    if (context.in_bibliography()) return;
    push_shown_text(shown_text_target(context, nodes), flags, text);
}

// The alternative taken read by `read` (from its content's start to the name that ends it);
// the index after the whole.
template <class Read>
Result<std::size_t> read_alternative_with(Tokens tokens, std::size_t start, Read read) {
    auto alternative = read_alternative(tokens, start);
    if (!alternative) return std::unexpected(std::move(alternative.error()));
    if (const auto& taken = alternative->taken) {
        auto done = read(taken->first, taken->second);
        if (!done) return done;
    }
    return alternative->next;
}

bool is_picture(std::string_view name) { return name == "w:drawing" || name == "w:object" || name == "w:pict"; }

bool is_note_reference(std::string_view name) {
    return name == "w:footnoteReference" || name == "w:endnoteReference" || name == "w:commentReference";
}

// A run's content up to the end of `end_name` (the run, or an alternative inside it).
Result<std::size_t> read_run_content(DocxContext& context, Tokens tokens, std::size_t start, std::string_view end_name,
                                     ShownFlags flags, std::vector<EndoNode>& nodes, std::vector<ParaNode>& hoisted) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Docx));
    for (std::size_t i = start; i < tokens.size();) {
        if (is_close_named(tokens[i], end_name)) return i + 1;
        const XmlOpen* open = as_open(tokens[i]);
        ++i;
        if (open == nullptr) continue;
        const std::string_view name = open->name;
        Result<std::size_t> past = i;
        if (name == "w:rPr") {
            if (!open->self_closing) past = read_run_properties(tokens, i, flags);
        } else if (name == "w:t") {
            if (open->self_closing) continue;
            auto [text, after] = element_text(tokens, i, "w:t");
            if (!text.empty()) show(context, nodes, flags, text);
            past = after;
        } else if (name == "w:tab" || name == "w:cr" || (name == "w:br" && docx_attr(*open, "w:type") != "page")) {
            show(context, nodes, flags, " ");
        } else if (name == "w:noBreakHyphen") {
            // Word shows a hyphen that never ends a line; a soft hyphen shows only where it does.
            show(context, nodes, flags, "\xE2\x80\x91");
        } else if (name == "w:sym") {
            if (auto text = symbol_text(*open)) show(context, nodes, flags, *text);
        } else if (name == "w:fldChar") {
            past = read_field_char(context, tokens, i, *open, nodes);
        } else if (name == "w:instrText") {
            past = read_instruction_text(context, tokens, i, *open);
        } else if (is_note_reference(name)) {
            auto done = read_note_reference(context, *open, nodes);
            if (!done) return std::unexpected(std::move(done.error()));
        } else if (is_picture(name) && !open->self_closing) {
            past = read_picture(context, tokens, i, *open, hoisted);
        } else if (name == "mc:AlternateContent" && !open->self_closing) {
            past = read_alternative_with(tokens, i, [&](std::size_t first, std::string_view end) {
                return read_run_content(context, tokens, first, end, flags, nodes, hoisted);
            });
        } else if (!open->self_closing && tei::one_of(name, kSkippedInRun)) {
            past = skip_docx_element(tokens, i, name);
        }
        if (!past) return past;
        i = *past;
    }
    return std::unexpected(docx_unterminated(end_name));
}

Result<std::size_t> read_docx_run(DocxContext& context, Tokens tokens, std::size_t start, std::vector<EndoNode>& nodes,
                                  std::vector<ParaNode>& hoisted) {
    return read_run_content(context, tokens, start, "w:r", ShownFlags{}, nodes, hoisted);
}

// A link to an external target, or a reference to a bookmark.
Result<std::size_t> read_hyperlink(DocxContext& context, Tokens tokens, std::size_t start, const XmlOpen& open,
                                   std::vector<EndoNode>& nodes, std::vector<ParaNode>& hoisted) {
    std::optional<std::string> url;
    if (auto id = docx_attr(open, "r:id")) {
        auto found = context.relationships.find(*id);
        if (found != context.relationships.end() && found->second.external) url = found->second.target;
    }
    std::vector<EndoNode> content;
    std::size_t next = start;
    if (!open.self_closing) {
        auto past = read_docx_inline(context, tokens, start, "w:hyperlink", content, hoisted);
        if (!past) return past;
        next = *past;
        trim_endo_nodes(content);
    }
    if (url) {
        if (!content.empty() && inline_plain_text(content) != *url) {
            append_endo_nodes(nodes, std::move(content));
            nodes.push_back(text_node(" ("));
            nodes.push_back(make_link_sim(*url));
            nodes.push_back(text_node(")"));
        } else {
            nodes.push_back(make_link_sim(*url));
        }
        return next;
    }
    std::optional<std::string> onym;
    if (auto anchor = docx_attr(open, "w:anchor")) onym = bookmark_onym(*anchor);
    if (onym && trim_white_space(inline_plain_text(content)) == *onym) {
        nodes.push_back(make_monosim(">", *onym));
        return next;
    }
    append_endo_nodes(nodes, std::move(content));
    if (onym) nodes.push_back(make_monosim(">", *onym));
    return next;
}

Result<std::size_t> read_simple_field(DocxContext& context, Tokens tokens, std::size_t start, const XmlOpen& open,
                                      std::vector<EndoNode>& nodes, std::vector<ParaNode>& hoisted) {
    const std::string instruction(docx_attr(open, "w:instr").value_or(""));
    std::vector<EndoNode> result;
    std::size_t next = start;
    if (!open.self_closing) {
        auto past = read_docx_inline(context, tokens, start, "w:fldSimple", result, hoisted);
        if (!past) return past;
        next = *past;
    }
    convert_docx_field(context, instruction, std::move(result), nodes);
    return next;
}

}  // namespace

Result<std::size_t> read_docx_inline(DocxContext& context, Tokens tokens, std::size_t start, std::string_view end_name,
                                     std::vector<EndoNode>& nodes, std::vector<ParaNode>& hoisted) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Docx));
    for (std::size_t i = start; i < tokens.size();) {
        if (is_close_named(tokens[i], end_name)) return i + 1;
        const XmlOpen* open = as_open(tokens[i]);
        ++i;
        if (open == nullptr) continue;
        const std::string_view name = open->name;
        Result<std::size_t> past = i;
        if (name == "w:r") {
            if (!open->self_closing) past = read_docx_run(context, tokens, i, nodes, hoisted);
        } else if (name == "w:hyperlink") {
            past = read_hyperlink(context, tokens, i, *open, nodes, hoisted);
        } else if (name == "w:fldSimple") {
            past = read_simple_field(context, tokens, i, *open, nodes, hoisted);
        } else if (name == "m:t" && !open->self_closing) {
            // An equation reads as its linear text, its runs in order.
            auto [text, after] = element_text(tokens, i, "m:t");
            if (!text.empty()) show(context, nodes, ShownFlags{}, text);
            past = after;
        } else if (name == "w:bookmarkStart" && open->self_closing) {
            auto bookmark = docx_attr(*open, "w:name");
            if (!bookmark || *bookmark == "_GoBack") continue;
            if (auto onym = bookmark_onym(*bookmark)) nodes.push_back(EndoNode{endo::Anchor{std::move(*onym)}});
        } else if (name == "mc:AlternateContent" && !open->self_closing) {
            past = read_alternative_with(tokens, i, [&](std::size_t first, std::string_view end) {
                return read_docx_inline(context, tokens, first, end, nodes, hoisted);
            });
        } else if (!open->self_closing && tei::one_of(name, kSkippedInline)) {
            past = skip_docx_element(tokens, i, name);
        }
        if (!past) return past;
        i = *past;
    }
    return std::unexpected(docx_unterminated(end_name));
}

}  // namespace tolvo::vemra::docx
