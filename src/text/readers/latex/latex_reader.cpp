#include "text/readers/latex/latex_reader.h"

#include <algorithm>
#include <memory>

#include "text/readers/latex/latex.h"

namespace tolvo {

namespace {

constexpr std::size_t latex_reader_npos = std::string_view::npos;

// A blank line written with carriage returns breaks paragraphs as one
// written with line feeds does, so CR LF reads as LF everywhere.
std::string without_carriage_returns(std::string_view source) {
    std::string out;
    out.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i)
        if (source[i] != '\r' || i + 1 == source.size() || source[i + 1] != '\n') out.push_back(source[i]);
    return out;
}

}  // namespace

std::size_t LatexSource::matching_brace(std::size_t open) {
    if (auto it = closes_.find(open); it != closes_.end()) {
        const std::size_t close = it->second;
        closes_.erase(it);
        return close;
    }
    // Every brace opened inside is entered with its match, for the nested
    // readers that will ask for it.
    std::vector<std::size_t> opens{open};
    for (std::size_t i = open + 1; i < bytes_.size(); ++i) {
        const char c = bytes_[i];
        if (c == '\\') {
            ++i;
        } else if (c == '{') {
            if (auto it = closes_.find(i); it != closes_.end()) {
                if (it->second == latex_reader_npos) break;
                i = it->second;
                continue;
            }
            opens.push_back(i);
        } else if (c == '}') {
            if (opens.size() == 1) return i;
            closes_[opens.back()] = i;
            opens.pop_back();
        }
    }
    for (std::size_t k = 1; k < opens.size(); ++k) closes_[opens[k]] = latex_reader_npos;
    return latex_reader_npos;
}

std::size_t LatexSource::find(std::string_view needle, std::size_t from) {
    for (Search& search : searches_) {
        if (search.needle != needle) continue;
        if (from >= search.from && from <= search.found) return search.found;
        search.from = from;
        search.found = bytes_.find(needle, from);
        return search.found;
    }
    searches_.push_back(Search{std::string(needle), from, bytes_.find(needle, from)});
    return searches_.back().found;
}

LatexReader::LatexReader(LatexSource& source, std::size_t begin, std::size_t end, bool fragment, unsigned depth)
    : source_(source), src_(source.bytes()), pos_(begin), end_(end), fragment_(fragment), depth_(depth) {}

void LatexReader::run() {
    while (!at_end()) fragment_ ? step_fragment() : step_document();
}

void LatexReader::step_document() {
    switch (peek()) {
        case '\n': line_feed(); break;
        case '$': math(); break;
        case '%': comment(); break;
        case '\\': read_command(); break;
        case '{':
        case '}': ++pos_; break;
        case '~':
            buffer_.blank();
            ++pos_;
            break;
        default: text_run("\n$%\\{}~");
    }
}

// Line feeds are text here; math keeps its delimiters.
void LatexReader::step_fragment() {
    switch (peek()) {
        case '$': fragment_math(); break;
        case '%': comment(); break;
        case '\\': read_command(); break;
        case '{':
        case '}': ++pos_; break;
        case '~':
            buffer_.blank();
            ++pos_;
            break;
        default: text_run("$%\\{}~");
    }
}

void LatexReader::line_feed() {
    std::size_t next = pos_ + 1;
    while (next < end_ && (src_[next] == ' ' || src_[next] == '\t')) ++next;
    if (next < end_ && src_[next] == '\n') {
        flush_paragraph();
        pos_ = next + 1;
        return;
    }
    buffer_.blank();
    ++pos_;
}

std::size_t LatexReader::math_end(std::size_t start) const {
    std::size_t close = start;
    while (close < end_ && src_[close] != '$') close += src_[close] == '\\' ? 2 : 1;
    return std::min(close, end_);
}

void LatexReader::math() {
    const bool display = pos_ + 1 < end_ && src_[pos_ + 1] == '$';
    const std::size_t start = pos_ + (display ? 2 : 1);
    const std::size_t close = math_end(start);
    append(slice(start, close));
    pos_ = std::min(close + 1, end_);
    if (display && pos_ < end_ && src_[pos_] == '$') ++pos_;
}

// A title's math stands as written, dollars included: its commands are
// math, not text commands whose arguments would replace it.
void LatexReader::fragment_math() {
    const std::size_t open = pos_;
    const bool display = pos_ + 1 < end_ && src_[pos_ + 1] == '$';
    const std::size_t close = math_end(pos_ + (display ? 2 : 1));
    pos_ = std::min(close + 1, end_);
    if (display && pos_ < end_ && src_[pos_] == '$') ++pos_;
    append(slice(open, pos_));
}

void LatexReader::comment() {
    const std::size_t line_end = slice(pos_, end_).find('\n');
    pos_ = line_end == latex_reader_npos ? end_ : pos_ + line_end + 1;
}

void LatexReader::text_run(std::string_view stops) {
    const std::size_t stop = slice(pos_ + 1, end_).find_first_of(stops);
    const std::size_t run_end = stop == latex_reader_npos ? end_ : pos_ + 1 + stop;
    append(slice(pos_, run_end));
    pos_ = run_end;
}

void LatexReader::skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\t')) ++pos_;
}

// TeX reads the end of a line as a blank, so an argument may stand on the
// next line ("\\href{url}" then "{text}"); a blank line ends the paragraph
// and no argument comes after it.
std::optional<std::string_view> LatexReader::read_brace_argument() {
    skip_blanks();
    if (!at_end() && peek() == '\n') {
        const std::size_t line_end = pos_;
        ++pos_;
        skip_blanks();
        if (at_end() || peek() != '{') {
            pos_ = line_end;
            return std::nullopt;
        }
    }
    if (at_end() || peek() != '{') return std::nullopt;
    const std::size_t open = pos_;
    const std::size_t close = source_.matching_brace(open);
    if (close == latex_reader_npos || close >= end_) {
        pos_ = end_;
        return slice(open + 1, end_);
    }
    pos_ = close + 1;
    return slice(open + 1, close);
}

std::optional<std::string_view> LatexReader::read_optional_argument() {
    skip_blanks();
    if (at_end() || peek() != '[') return std::nullopt;
    const std::size_t open = pos_;
    const std::size_t close = slice(open + 1, end_).find(']');
    if (close == latex_reader_npos) {
        pos_ = end_;
        return slice(open + 1, end_);
    }
    pos_ = open + 1 + close + 1;
    return slice(open + 1, open + 1 + close);
}

void LatexReader::skip_optional_arguments() {
    while (read_optional_argument()) {
    }
}

void LatexReader::skip_arguments(int count) {
    for (int i = 0; i < count; ++i) {
        skip_optional_arguments();
        read_brace_argument();
    }
}

std::string LatexReader::plain_text(std::string_view argument) {
    if (depth_ >= kMaxLatexDepth) return as_it_stands(argument);
    const std::size_t begin = offset_of(argument);
    return read_fragment(begin, begin + argument.size(), nullptr);
}

void LatexReader::append_inline(std::string_view argument) {
    if (depth_ >= kMaxLatexDepth) {
        buffer_.append_normalized(as_it_stands(argument));
        return;
    }
    const std::size_t begin = offset_of(argument);
    buffer_.append_normalized(read_fragment(begin, begin + argument.size(), &pending_));
}

std::string LatexReader::as_it_stands(std::string_view bytes) {
    SpacedText text;
    text.append_source(bytes);
    return text.take();
}

// The nested reader is on the heap, so that deep nesting costs the stack
// little.
std::string LatexReader::read_fragment(std::size_t begin, std::size_t end, std::vector<DraftBlock>* marks) {
    const auto inner = std::make_unique<LatexReader>(source_, begin, end, true, depth_ + 1);
    if (marks) inner->counts_ = counts_;
    inner->run();
    if (marks) adopt_marks(*inner, *marks);
    return inner->take_text();
}

void LatexReader::adopt_marks(LatexReader& inner, std::vector<DraftBlock>& marks) {
    counts_ = inner.counts_;
    for (DraftBlock& draft : inner.pending_) marks.push_back(std::move(draft));
    for (LatexNote& note : inner.notes_) notes_.push_back(std::move(note));
}

// A note's text keeps its links, citations and inner notes as a paragraph
// does; the note comes before the notes inside it.
void LatexReader::collect_note(LatexNote note, std::string_view text) {
    const std::size_t at = notes_.size();
    notes_.push_back(std::move(note));
    if (depth_ >= kMaxLatexDepth) {
        notes_[at].text = as_it_stands(text);
        return;
    }
    const std::size_t begin = offset_of(text);
    std::vector<DraftBlock> marks;
    std::string body = read_fragment(begin, begin + text.size(), &marks);
    notes_[at].text = std::move(body);
    notes_[at].marks = std::move(marks);
}

std::size_t LatexReader::find_before(std::string_view needle, std::size_t from, std::size_t limit) {
    const std::size_t at = source_.find(needle, from);
    return at == latex_reader_npos || at + needle.size() > limit ? latex_reader_npos : at;
}

void LatexReader::emit_pending() {
    for (DraftBlock& draft : pending_) drafts_.push_back(std::move(draft));
    pending_.clear();
}

// Inside a fragment there is no paragraph to end: its text stays one text,
// so a paragraph break in a note or a title keeps what came before it.
void LatexReader::flush_paragraph() {
    if (fragment_) {
        buffer_.blank();
        return;
    }
    std::string text = buffer_.take();
    std::optional<std::string> key = std::move(bib_key_);
    bib_key_.reset();
    if (key) {
        if (!text.empty()) emit(draft::Bib{std::nullopt, std::move(*key), std::move(text), {}});
    } else if (!text.empty()) {
        if (envs_.empty()) emit(draft::Paragraph{std::move(text)});
        else emit(draft::Text{std::move(text)});
    }
    emit_pending();
}

void LatexReader::close_environment() {
    if (envs_.empty()) return;
    const OpenEnv top = envs_.back();
    envs_.pop_back();
    if (top.item_open) emit(draft::Close{});
    emit(draft::Close{});
}

void LatexReader::close_all_environments() {
    while (!envs_.empty()) close_environment();
}

std::vector<DraftBlock> LatexReader::finish_document() {
    flush_paragraph();
    close_all_environments();
    for (LatexNote& note : notes_) {
        emit(draft::Open{std::nullopt, container::Note{note.label, note.margin, note.kind}});
        emit(draft::Paragraph{std::move(note.text)});
        for (DraftBlock& mark : note.marks) drafts_.push_back(std::move(mark));
        emit(draft::Close{});
    }
    notes_.clear();
    return std::move(drafts_);
}

std::vector<DraftBlock> latex_to_drafts(std::string_view source) {
    std::string unix_lines;
    if (source.find("\r\n") != latex_reader_npos) {
        unix_lines = without_carriage_returns(source);
        source = unix_lines;
    }
    LatexSource shared(source);
    LatexReader reader(shared, 0, source.size(), false, 0);
    reader.run();
    return reader.finish_document();
}

TextModel read_latex_text(std::string_view source) { return TextModel::build(latex_to_drafts(source)); }

std::string latex_plain_text(std::string_view fragment) {
    LatexSource shared(fragment);
    LatexReader reader(shared, 0, fragment.size(), true, 0);
    reader.run();
    return reader.take_text();
}

}  // namespace tolvo
