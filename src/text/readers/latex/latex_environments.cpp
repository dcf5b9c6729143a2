// Environments: the containers kept open on the reader's stack, and the
// bodies read apart (verse, verbatim) or skipped.
#include <algorithm>
#include <array>

#include "text/readers/latex/latex_reader.h"

namespace tolvo {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Figures and pictures hold no prose of the document's own flow; a table
// float's tables, caption and label are read in place.
constexpr std::array<std::string_view, 4> kSkipped{"figure", "comment", "titlepage", "tikzpicture"};
constexpr std::array<std::string_view, 3> kTabulars{"tabular", "tabular*", "tabularx"};

std::string end_marker(std::string_view name) { return "\\end{" + std::string(name) + "}"; }

}  // namespace

void LatexReader::begin_environment(std::string_view name) {
    if (name == "quote" || name == "quotation" || name == "itemize" || name == "enumerate") {
        open_container(name);
    } else if (name == "verse") {
        flush_paragraph();
        verse();
    } else if (name == "verbatim") {
        flush_paragraph();
        verbatim();
    } else if (name == "thebibliography") {
        flush_paragraph();
        read_brace_argument();
        envs_.push_back(OpenEnv{Env::Bibliography});
    } else if (std::ranges::find(kTabulars, name) != kTabulars.end()) {
        tabular(name);
    } else if (name == "table" || name == "table*") {
        flush_paragraph();
        read_optional_argument();
    } else if (std::ranges::find(kSkipped, name) != kSkipped.end()) {
        skip_environment(name);
    }
}

void LatexReader::open_container(std::string_view name) {
    flush_paragraph();
    if (name == "itemize") emit(draft::Open{std::nullopt, container::UnorderedList{}});
    else if (name == "enumerate") emit(draft::Open{std::nullopt, container::OrderedList{1}});
    else emit(draft::Open{std::nullopt, container::Blockquote{}});
    envs_.push_back(OpenEnv{name == "itemize" || name == "enumerate" ? Env::List : Env::Quote});
}

void LatexReader::end_environment(std::string_view name) {
    std::optional<Env> closes;
    if (name == "quote" || name == "quotation") closes = Env::Quote;
    else if (name == "itemize" || name == "enumerate") closes = Env::List;
    else if (name == "thebibliography") closes = Env::Bibliography;
    // What a table float's caption left stands apart from the text after it.
    if (name == "table" || name == "table*") flush_paragraph();
    if (!closes) return;
    flush_paragraph();
    if (envs_.empty() || envs_.back().env != *closes) return;
    // The bibliography made no container of its own.
    if (*closes == Env::Bibliography) envs_.pop_back();
    else close_environment();
}

void LatexReader::skip_environment(std::string_view name) {
    const std::string marker = end_marker(name);
    const std::size_t at = find_before(marker, pos_, end_);
    pos_ = at == npos ? end_ : at + marker.size();
}

void LatexReader::verbatim() {
    constexpr std::string_view marker = "\\end{verbatim}";
    const std::size_t at = find_before(marker, pos_, end_);
    std::string_view body = slice(pos_, at == npos ? end_ : at);
    pos_ = at == npos ? end_ : at + marker.size();
    while (body.starts_with('\n')) body.remove_prefix(1);
    while (body.ends_with('\n')) body.remove_suffix(1);
    emit(draft::Verbatim{std::nullopt, source_text(body)});
}

void LatexReader::verse() {
    constexpr std::string_view marker = "\\end{verse}";
    const std::size_t at = find_before(marker, pos_, end_);
    const std::size_t body_end = at == npos ? end_ : at;
    std::vector<std::vector<std::string>> stanzas;
    for (std::size_t stanza = pos_;;) {
        std::size_t stanza_end = find_before("\n\n", stanza, body_end);
        if (stanza_end == npos) stanza_end = body_end;
        std::vector<std::string> lines;
        for (std::size_t line = stanza;;) {
            std::size_t line_end = find_before("\\\\", line, stanza_end);
            if (line_end == npos) line_end = stanza_end;
            verse_line(line, line_end, lines);
            if (line_end == stanza_end) break;
            line = line_end + 2;
        }
        if (!lines.empty()) stanzas.push_back(std::move(lines));
        if (stanza_end == body_end) break;
        stanza = stanza_end + 2;
    }
    pos_ = at == npos ? end_ : at + marker.size();
    emit_verse(std::move(stanzas));
}

void LatexReader::emit_verse(std::vector<std::vector<std::string>>&& stanzas) {
    emit(draft::Verse{std::nullopt, std::nullopt, std::move(stanzas)});
    emit_pending();
}

// A verse line is read as a fragment of its own; its notes and inline
// marks belong to the document, numbered on from the notes before them so
// that every callout finds its own note.
void LatexReader::verse_line(std::size_t begin, std::size_t end, std::vector<std::string>& lines) {
    std::string text = depth_ >= kMaxLatexDepth ? as_it_stands(slice(begin, end)) : read_fragment(begin, end, &pending_);
    if (!text.empty()) lines.push_back(std::move(text));
}

}  // namespace tolvo
