// The one-pass reader of LaTeX source: a tokenizer that walks the bytes
// once, the environments it has open, and the drafts it has made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/model/records.h"
#include "text/readers/latex/spaced_text.h"

namespace tolvo {

// Fragments nested deeper than this are taken as they stand, so the
// readers' stack stays bounded.
inline constexpr unsigned kMaxLatexDepth = 1000;

// A note met in the text; every note is emitted at the end of the document.
struct LatexNote {
    std::string label;
    bool margin = false;
    std::uint8_t kind = 0;  // 0 footnote, 1 endnote, 2 aside
    std::string text;
    std::vector<DraftBlock> marks;  // the links, citations and callouts of its text
};

// What every reader of one source shares: the bytes, and what the forward
// searches have found, so that nested arguments and environments are not
// scanned again at every level.
class LatexSource {
public:
    explicit LatexSource(std::string_view bytes) : bytes_(bytes) {}
    std::string_view bytes() const { return bytes_; }

    // The position of the "}" matching the "{" at `open`, or npos when it
    // has none before the end of the source.
    std::size_t matching_brace(std::size_t open);
    // The first occurrence of `needle` at or after `from`, or npos.
    std::size_t find(std::string_view needle, std::size_t from);

private:
    struct Search {
        std::string needle;
        std::size_t from = 0;
        std::size_t found = 0;
    };

    std::string_view bytes_;
    std::unordered_map<std::size_t, std::size_t> closes_;
    std::vector<Search> searches_;
};

class LatexReader {
public:
    // A fragment reader reads [begin, end) by the simpler rules of titles,
    // notes and arguments; `depth` counts the fragments it is nested in.
    LatexReader(LatexSource& source, std::size_t begin, std::size_t end, bool fragment, unsigned depth);

    void run();
    // The end of the document: the paragraph, the open environments, then
    // every collected note.
    std::vector<DraftBlock> finish_document();
    // A fragment's text; its drafts are left behind.
    std::string take_text() { return buffer_.take(); }

private:
    enum class Env : std::uint8_t { Quote, List, Bibliography };
    struct OpenEnv {
        Env env;
        bool item_open = false;
    };

    LatexSource& source_;
    std::string_view src_;
    std::size_t pos_;
    std::size_t end_;
    bool fragment_;
    unsigned depth_;
    std::vector<DraftBlock> drafts_;
    SpacedText buffer_;
    // Notes, references, citations, anchors and index marks met in the
    // paragraph, emitted right after it.
    std::vector<DraftBlock> pending_;
    std::vector<LatexNote> notes_;
    std::vector<OpenEnv> envs_;
    std::optional<std::string> bib_key_;
    // Footnotes, side notes and their marks share one count; note texts
    // count apart from the notes and marks.
    struct NoteCounts {
        std::uint32_t footnotes = 0;
        std::uint32_t endnotes = 0;
        std::uint32_t footnote_texts = 0;
        std::uint32_t endnote_texts = 0;
        std::uint32_t margin_notes = 0;
    };
    NoteCounts counts_;

    bool at_end() const { return pos_ >= end_; }
    char peek() const { return src_[pos_]; }
    std::string_view slice(std::size_t from, std::size_t to) const { return src_.substr(from, to - from); }

    void step_document();
    void step_fragment();
    void line_feed();
    void math();
    void fragment_math();
    // The position of the "$" that closes math whose content starts at
    // `start` (a backslash skips the byte after it), or the end.
    std::size_t math_end(std::size_t start) const;
    void comment();
    void text_run(std::string_view stops);
    void append(std::string_view bytes) { buffer_.append_source(bytes); }

    void skip_blanks();
    std::optional<std::string_view> read_brace_argument();
    std::optional<std::string_view> read_optional_argument();
    void skip_optional_arguments();
    void skip_arguments(int count);

    // The plain text of a slice of this source, read as a nested fragment;
    // beyond the deepest nesting it is taken as it stands.
    std::string plain_text(std::string_view argument);
    [[gnu::noinline]] static std::string as_it_stands(std::string_view bytes);
    // Given `marks`, the fragment counts notes on from this reader, its notes
    // join this one's and its inline drafts go to `marks` (a verse line's and
    // a note's text); otherwise all of them are left behind.
    std::string read_fragment(std::size_t begin, std::size_t end, std::vector<DraftBlock>* marks);
    [[gnu::noinline]] void adopt_marks(LatexReader& inner, std::vector<DraftBlock>& marks);
    // Collects the note with its text read from the argument.
    [[gnu::noinline]] void collect_note(LatexNote note, std::string_view text);
    void append_plain(std::string_view argument) { buffer_.append_normalized(plain_text(argument)); }
    // The text of an argument read in this paragraph: its marks join the paragraph's.
    void append_inline(std::string_view argument);
    std::size_t offset_of(std::string_view slice) const { return static_cast<std::size_t>(slice.data() - src_.data()); }
    // Where a marker found by the source's search lies wholly before `limit`.
    std::size_t find_before(std::string_view needle, std::size_t from, std::size_t limit);

    // The handlers stay out of line: only the one a command takes is on the
    // stack while its argument is read as a nested fragment.
    void read_command();
    [[gnu::noinline]] void control_symbol();
    [[gnu::noinline]] void unknown_command();
    [[gnu::noinline]] void box(int sizes);
    [[gnu::noinline]] void sectioning(std::uint8_t level);
    [[gnu::noinline]] void item();
    [[gnu::noinline]] void begin_command();
    [[gnu::noinline]] void end_command();
    [[gnu::noinline]] void title();
    [[gnu::noinline]] void label();
    [[gnu::noinline]] void reference(std::uint8_t internal);
    [[gnu::noinline]] void index();
    [[gnu::noinline]] void bibitem();
    [[gnu::noinline]] void citation();
    [[gnu::noinline]] void note(std::string_view name);
    [[gnu::noinline]] void note_mark(std::string_view name);
    [[gnu::noinline]] void note_text(std::string_view name);
    [[gnu::noinline]] void margin_note();
    [[gnu::noinline]] void verb();
    [[gnu::noinline]] void href();
    [[gnu::noinline]] void tex_or_pdf();

    [[gnu::noinline]] void flush_paragraph();
    [[gnu::noinline]] void close_environment();
    void close_all_environments();
    void begin_environment(std::string_view name);
    [[gnu::noinline]] void open_container(std::string_view name);
    [[gnu::noinline]] void end_environment(std::string_view name);
    [[gnu::noinline]] void verbatim();
    void verse();
    [[gnu::noinline]] void emit_verse(std::vector<std::vector<std::string>>&& stanzas);
    [[gnu::noinline]] void skip_environment(std::string_view name);
    [[gnu::noinline]] void tabular(std::string_view name);
    [[gnu::noinline]] void rule(bool span);
    void verse_line(std::size_t begin, std::size_t end, std::vector<std::string>& lines);
    [[gnu::noinline]] void emit_pending();

    template <class Draft>
    void emit(Draft&& draft) { drafts_.emplace_back(std::forward<Draft>(draft)); }
    template <class Draft>
    void hold(Draft&& draft) { pending_.emplace_back(std::forward<Draft>(draft)); }

};

}  // namespace tolvo
