// The command vocabulary: what each control sequence does to the reader.
#include <algorithm>
#include <array>
#include <string>

#include "core/text/white_space.h"
#include "core/time/text_digits.h"
#include "text/readers/latex/latex_reader.h"
#include "unicode/utf8_text.h"

namespace tolvo {

namespace {

enum class Act : std::uint8_t {
    Part, Chapter, Section, Subsection, Subsubsection, Paragraph, Subparagraph, Par, Item, Begin, End, Title, Label, Ref, Url, Href,
    Index, Bibitem, Cite, Note, NoteMark, NoteText, MarginNote, Verb, Dots, Logo, TexOrPdf, Rule, RuleSpan, Skip1, Skip2, Skip2Theorem,
    Skip3, Box1, Box2,
    Nothing,
};

struct LatexCommand {
    std::string_view name;
    Act act;
};

// Sorted by name, for a binary search.
constexpr std::array kCommands{
    LatexCommand{"Autocite", Act::Cite}, LatexCommand{"Citealp", Act::Cite}, LatexCommand{"Citealt", Act::Cite},
    LatexCommand{"Citep", Act::Cite}, LatexCommand{"Citet", Act::Cite}, LatexCommand{"Cref", Act::Ref},
    LatexCommand{"LaTeX", Act::Logo}, LatexCommand{"Large", Act::Nothing}, LatexCommand{"Parencite", Act::Cite},
    LatexCommand{"TeX", Act::Logo}, LatexCommand{"Textcite", Act::Cite}, LatexCommand{"addlinespace", Act::Rule},
    LatexCommand{"adjustbox", Act::Box1}, LatexCommand{"author", Act::Skip1}, LatexCommand{"autocite", Act::Cite},
    LatexCommand{"begin", Act::Begin}, LatexCommand{"bibitem", Act::Bibitem}, LatexCommand{"bibliography", Act::Skip1},
    LatexCommand{"bibliographystyle", Act::Skip1}, LatexCommand{"bottomrule", Act::Rule},
    LatexCommand{"centering", Act::Nothing}, LatexCommand{"chapter", Act::Chapter}, LatexCommand{"cite", Act::Cite},
    LatexCommand{"citealp", Act::Cite}, LatexCommand{"citealt", Act::Cite}, LatexCommand{"citeauthor", Act::Cite},
    LatexCommand{"citep", Act::Cite}, LatexCommand{"citet", Act::Cite}, LatexCommand{"citeyear", Act::Cite},
    LatexCommand{"citeyearpar", Act::Cite}, LatexCommand{"clearpage", Act::Nothing},
    LatexCommand{"cline", Act::RuleSpan}, LatexCommand{"cmidrule", Act::RuleSpan}, LatexCommand{"cref", Act::Ref},
    LatexCommand{"date", Act::Skip1}, LatexCommand{"definecolor", Act::Skip1},
    LatexCommand{"documentclass", Act::Skip1}, LatexCommand{"dots", Act::Dots}, LatexCommand{"end", Act::End},
    LatexCommand{"endnote", Act::Note}, LatexCommand{"endnotemark", Act::NoteMark},
    LatexCommand{"endnotetext", Act::NoteText}, LatexCommand{"eqref", Act::Ref}, LatexCommand{"footcite", Act::Cite},
    LatexCommand{"footnote", Act::Note}, LatexCommand{"footnotemark", Act::NoteMark},
    LatexCommand{"footnotesize", Act::Nothing}, LatexCommand{"footnotetext", Act::NoteText},
    LatexCommand{"hline", Act::Rule}, LatexCommand{"href", Act::Href}, LatexCommand{"hspace", Act::Skip1},
    LatexCommand{"hypersetup", Act::Skip1}, LatexCommand{"include", Act::Skip1},
    LatexCommand{"includegraphics", Act::Skip1}, LatexCommand{"index", Act::Index}, LatexCommand{"input", Act::Skip1},
    LatexCommand{"item", Act::Item}, LatexCommand{"label", Act::Label}, LatexCommand{"large", Act::Nothing},
    LatexCommand{"ldots", Act::Dots}, LatexCommand{"makeindex", Act::Nothing}, LatexCommand{"maketitle", Act::Nothing},
    LatexCommand{"marginnote", Act::MarginNote}, LatexCommand{"marginpar", Act::MarginNote},
    LatexCommand{"midrule", Act::Rule}, LatexCommand{"multicolumn", Act::Skip2}, LatexCommand{"multirow", Act::Skip2},
    LatexCommand{"newcommand", Act::Skip2}, LatexCommand{"newenvironment", Act::Skip3},
    LatexCommand{"newpage", Act::Nothing}, LatexCommand{"newtheorem", Act::Skip2Theorem},
    LatexCommand{"nocite", Act::Cite}, LatexCommand{"noindent", Act::Nothing}, LatexCommand{"pageref", Act::Ref},
    LatexCommand{"pagestyle", Act::Skip1}, LatexCommand{"par", Act::Par}, LatexCommand{"paragraph", Act::Paragraph},
    LatexCommand{"parencite", Act::Cite}, LatexCommand{"part", Act::Part}, LatexCommand{"printindex", Act::Nothing},
    LatexCommand{"providecommand", Act::Skip2}, LatexCommand{"raggedright", Act::Nothing},
    LatexCommand{"ref", Act::Ref}, LatexCommand{"renewcommand", Act::Skip2},
    LatexCommand{"renewenvironment", Act::Skip3}, LatexCommand{"resizebox", Act::Box2},
    LatexCommand{"rotatebox", Act::Box1}, LatexCommand{"scalebox", Act::Box1}, LatexCommand{"scriptsize", Act::Nothing},
    LatexCommand{"section", Act::Section}, LatexCommand{"setlength", Act::Skip2}, LatexCommand{"sidenote", Act::Note},
    LatexCommand{"sidenotemark", Act::NoteMark}, LatexCommand{"sidenotetext", Act::NoteText},
    LatexCommand{"small", Act::Nothing}, LatexCommand{"smartcite", Act::Cite},
    LatexCommand{"subparagraph", Act::Subparagraph}, LatexCommand{"subsection", Act::Subsection},
    LatexCommand{"subsubsection", Act::Subsubsection}, LatexCommand{"supercite", Act::Cite},
    LatexCommand{"tableofcontents", Act::Nothing}, LatexCommand{"texorpdfstring", Act::TexOrPdf},
    LatexCommand{"textcite", Act::Cite}, LatexCommand{"theendnotes", Act::Nothing},
    LatexCommand{"thispagestyle", Act::Skip1}, LatexCommand{"title", Act::Title}, LatexCommand{"toprule", Act::Rule},
    LatexCommand{"url", Act::Url}, LatexCommand{"usepackage", Act::Skip1}, LatexCommand{"verb", Act::Verb},
    LatexCommand{"vspace", Act::Skip1},
};
static_assert(std::ranges::is_sorted(kCommands, {}, &LatexCommand::name));

std::optional<Act> action_of(std::string_view name) {
    const auto* it = std::ranges::lower_bound(kCommands, name, {}, &LatexCommand::name);
    if (it == kCommands.end() || it->name != name) return std::nullopt;
    return it->act;
}

std::uint8_t note_kind_of(std::string_view name) { return name.starts_with("endnote") ? 1 : 0; }

}  // namespace

void LatexReader::read_command() {
    ++pos_;
    if (at_end()) return;
    if (!is_ascii_letter(peek())) {
        control_symbol();
        return;
    }
    const std::size_t start = pos_;
    while (!at_end() && is_ascii_letter(peek())) ++pos_;
    const std::string_view name = slice(start, pos_);
    if (!at_end() && peek() == '*') ++pos_;
    const std::optional<Act> act = action_of(name);
    if (!act) {
        unknown_command();
        return;
    }
    switch (*act) {
        case Act::Part: sectioning(1); break;
        case Act::Chapter: sectioning(2); break;
        case Act::Section: sectioning(3); break;
        case Act::Subsection: sectioning(4); break;
        case Act::Subsubsection: sectioning(5); break;
        case Act::Paragraph: sectioning(6); break;
        case Act::Subparagraph: sectioning(7); break;
        case Act::Par: flush_paragraph(); break;
        case Act::Item: item(); break;
        case Act::Begin: begin_command(); break;
        case Act::End: end_command(); break;
        case Act::Title: title(); break;
        case Act::Label: label(); break;
        case Act::Ref: reference(1); break;
        case Act::Url: reference(0); break;
        case Act::Href: href(); break;
        case Act::Index: index(); break;
        case Act::Bibitem: bibitem(); break;
        case Act::Cite: citation(); break;
        case Act::Note: note(name); break;
        case Act::NoteMark: note_mark(name); break;
        case Act::NoteText: note_text(name); break;
        case Act::MarginNote: margin_note(); break;
        case Act::Verb: verb(); break;
        case Act::Dots: append("..."); break;
        // The logos print their own names.
        case Act::Logo: append(name); break;
        case Act::TexOrPdf: tex_or_pdf(); break;
        case Act::Rule: rule(false); break;
        case Act::RuleSpan: rule(true); break;
        case Act::Skip1: skip_arguments(1); break;
        case Act::Skip2: skip_arguments(2); break;
        case Act::Skip2Theorem:
            skip_arguments(2);
            skip_optional_arguments();
            break;
        case Act::Skip3: skip_arguments(3); break;
        case Act::Box1: box(1); break;
        case Act::Box2: box(2); break;
        case Act::Nothing: break;
    }
}

// A table's rule prints no text: its thickness, its trimming ("(lr)") and
// the columns it spans are no cell's.
void LatexReader::rule(bool span) {
    skip_optional_arguments();
    skip_blanks();
    if (span && !at_end() && peek() == '(') {
        const std::size_t close = slice(pos_, end_).find(')');
        if (close != std::string_view::npos) pos_ += close + 1;
    }
    if (span) read_brace_argument();
}

// The text typeset, not the one for the PDF outline.
void LatexReader::tex_or_pdf() {
    const std::optional<std::string_view> typeset = read_brace_argument();
    read_brace_argument();
    if (typeset) append_plain(*typeset);
}

// Any other command gives the text of its argument, with the links, notes
// and citations in it.
void LatexReader::unknown_command() {
    read_optional_argument();
    if (std::optional<std::string_view> argument = read_brace_argument()) append_inline(*argument);
}

// A box's sizes, scales, angle or keys come before its content, the only
// argument that is text.
void LatexReader::box(int sizes) {
    skip_arguments(sizes);
    skip_optional_arguments();
    if (std::optional<std::string_view> content = read_brace_argument()) append_inline(*content);
}

void LatexReader::begin_command() {
    if (std::optional<std::string_view> env = read_brace_argument()) begin_environment(*env);
}

void LatexReader::end_command() {
    if (std::optional<std::string_view> env = read_brace_argument()) end_environment(*env);
}

void LatexReader::title() {
    if (std::optional<std::string_view> title = read_brace_argument()) {
        flush_paragraph();
        emit(draft::Paragraph{plain_text(*title)});
    }
}

// \ref and its kin name a place in the document; \url names itself.
void LatexReader::reference(std::uint8_t internal) {
    const std::optional<std::string_view> target = read_brace_argument();
    if (!target) return;
    append(*target);
    std::optional<std::string> text;
    if (internal == 0) text = source_text(*target);
    hold(draft::Ref{internal, std::move(text), source_text(*target)});
}

void LatexReader::index() {
    if (std::optional<std::string_view> text = read_brace_argument()) hold(draft::IndexMark{source_text(*text)});
}

void LatexReader::bibitem() {
    flush_paragraph();
    // The optional label of a \bibitem is how the entry is cited in print,
    // not its key.
    read_optional_argument();
    if (std::optional<std::string_view> key = read_brace_argument()) bib_key_ = source_text(*key);
}

// A backslash and one character: the character itself, and "\\" a break.
void LatexReader::control_symbol() {
    if (peek() == '\\') {
        buffer_.blank();
        ++pos_;
        return;
    }
    std::size_t length = 0;
    next_code_point(slice(pos_, end_), length);
    append(slice(pos_, pos_ + length));
    pos_ += length;
}

void LatexReader::sectioning(std::uint8_t level) {
    read_optional_argument();
    const std::optional<std::string_view> title = read_brace_argument();
    flush_paragraph();
    close_all_environments();
    emit(draft::Heading{level, title ? plain_text(*title) : std::string()});
}

void LatexReader::item() {
    read_optional_argument();
    flush_paragraph();
    if (envs_.empty()) return;
    OpenEnv& top = envs_.back();
    if (top.item_open) emit(draft::Close{});
    top.item_open = true;
    emit(draft::Open{std::nullopt, container::Item{}});
}

void LatexReader::label() {
    const std::optional<std::string_view> id = read_brace_argument();
    if (!id) return;
    const bool names_heading = buffer_.empty() && !drafts_.empty() &&
                               (std::holds_alternative<draft::Heading>(drafts_.back()) ||
                                std::holds_alternative<draft::Id>(drafts_.back()));
    if (names_heading) emit(draft::Id{source_text(*id)});
    else hold(draft::Anchor{source_text(*id)});
}

void LatexReader::citation() {
    const std::optional<std::string_view> first = read_optional_argument();
    const std::optional<std::string_view> second = first ? read_optional_argument() : std::nullopt;
    std::optional<std::string> locator;
    if (const std::optional<std::string_view> given = second ? second : first) {
        std::string text = source_text(*given);
        std::ranges::replace(text, '~', ' ');
        if (!trim_white_space(text).empty()) locator = std::move(text);
    }
    const std::optional<std::string_view> keys = read_brace_argument();
    if (!keys) return;
    append(*keys);
    const std::string all = source_text(*keys);
    for (std::size_t start = 0; start <= all.size();) {
        std::size_t comma = all.find(',', start);
        if (comma == std::string::npos) comma = all.size();
        const std::string_view key = trim_white_space(std::string_view(all).substr(start, comma - start));
        if (!key.empty()) hold(draft::Cit{locator, std::string(key)});
        start = comma + 1;
    }
}

void LatexReader::note(std::string_view name) {
    read_optional_argument();
    const std::optional<std::string_view> text = read_brace_argument();
    if (!text) return;
    const std::uint8_t kind = note_kind_of(name);
    const bool margin = name == "sidenote";
    std::string label = std::to_string(kind == 1 ? ++counts_.endnotes : ++counts_.footnotes);
    hold(draft::Callout{kind, margin, std::nullopt, label});
    collect_note(LatexNote{std::move(label), margin, kind, {}, {}}, *text);
}

void LatexReader::note_mark(std::string_view name) {
    const std::uint8_t kind = note_kind_of(name);
    const std::optional<std::string_view> given = read_optional_argument();
    std::string label =
        given ? source_text(*given) : std::to_string(kind == 1 ? ++counts_.endnotes : ++counts_.footnotes);
    hold(draft::Callout{kind, name == "sidenotemark", std::nullopt, std::move(label)});
}

void LatexReader::note_text(std::string_view name) {
    const std::uint8_t kind = note_kind_of(name);
    const std::optional<std::string_view> given = read_optional_argument();
    std::uint32_t& count = kind == 1 ? counts_.endnote_texts : counts_.footnote_texts;
    std::string label = given ? source_text(*given) : std::to_string(++count);
    const std::optional<std::string_view> text = read_brace_argument();
    if (!text) return;
    collect_note(LatexNote{std::move(label), name == "sidenotetext", kind, {}, {}}, *text);
}

void LatexReader::margin_note() {
    read_optional_argument();
    const std::optional<std::string_view> text = read_brace_argument();
    read_optional_argument();
    if (!text) return;
    std::string label = std::to_string(++counts_.margin_notes);
    hold(draft::Callout{2, false, std::nullopt, label});
    collect_note(LatexNote{std::move(label), false, 2, {}, {}}, *text);
}

void LatexReader::verb() {
    if (at_end()) return;
    const char delimiter = peek();
    const std::size_t start = pos_ + 1;
    const std::size_t close = slice(start, end_).find(delimiter);
    if (close == std::string_view::npos) {
        append(slice(start, end_));
        pos_ = end_;
        return;
    }
    append(slice(start, start + close));
    pos_ = start + close + 1;
}

void LatexReader::href() {
    const std::optional<std::string_view> target = read_brace_argument();
    if (!target) return;
    const std::optional<std::string_view> text = read_brace_argument();
    if (!text) return;
    append(*text);
    hold(draft::Ref{0, source_text(*text), source_text(*target)});
}

}  // namespace tolvo
