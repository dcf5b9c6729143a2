// Pieces of Markdown's inline reader that the reStructuredText reader
// shares: where star emphasis closes, what a backslash escapes, and the
// run of nodes both build, with ordinary characters gathered into texts.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/import/delimiters.h"
#include "libs/vemra/model/document.h"

namespace tolvo::vemra {

// The closers of runs of one, two and three stars in one text. A closer is
// the first run of the width at or after the search start whose preceding
// character is not white space; a single star must neither follow nor
// precede another star. Each width remembers its last answer, which still
// holds for a later start when it was "none" or lies at or after that start,
// so a text full of openers that never close is scanned once per width.
class StarClosers {
public:
    explicit StarClosers(std::u32string_view chars) : chars_(chars) {}

    // `width` is 1, 2 or 3.
    std::optional<std::size_t> find(std::size_t width, std::size_t from);

private:
    struct Answer {
        bool known = false;
        std::size_t start = 0;
        std::optional<std::size_t> found;
    };

    std::optional<std::size_t> scan(std::size_t width, std::size_t from) const;

    std::u32string_view chars_;
    std::array<Answer, 3> answers_;
};

// The first `delimiter` from `from` on through the reader's cache, or none.
std::optional<std::size_t> find_delimiter(DelimiterCache& cache, std::u32string_view delimiter, std::size_t from);

// Without Unicode white space at either end.
std::u32string_view trim_chars(std::u32string_view chars);

// The nodes of an inline reader: ordinary characters gather into one
// pending text, which goes out before any other node and at the end.
class InlineRun {
public:
    void add_char(char32_t c);
    // Ordinary characters, as add_char of each.
    void add_chars(std::u32string_view chars);
    void add(EndoNode node);
    void add_all(std::vector<EndoNode> nodes);
    // The label's nodes, " (", the link sim of the URL and ")".
    void add_labelled_link(std::vector<EndoNode> label, std::string url);
    std::vector<EndoNode> finish();

private:
    void flush();

    std::string pending_;
    std::vector<EndoNode> nodes_;
};

// The walk both inline readers share: `Reader::step(i)` reads the
// construct at `i` when there is one and gives the position after it; what
// it does not read is `plain`, a backslash escape or one character.
template <class Reader>
class InlineWalk {
public:
    explicit InlineWalk(std::u32string_view chars) : chars_(chars), searches_(chars), closers_(chars) {}

    std::vector<EndoNode> run() {
        std::size_t i = 0;
        while (i < chars_.size()) i = static_cast<Reader*>(this)->step(i);
        return out_.finish();
    }

protected:
    std::size_t plain(std::size_t i) {
        if (chars_[i] == U'\\' && i + 1 < chars_.size() && is_ascii_punctuation(chars_[i + 1])) {
            out_.add_char(chars_[i + 1]);
            return i + 2;
        }
        out_.add_char(chars_[i]);
        return i + 1;
    }

    std::optional<std::size_t> search(std::u32string_view delimiter, std::size_t from) {
        return find_delimiter(searches_, delimiter, from);
    }

    std::u32string_view chars_;
    InlineRun out_;
    DelimiterCache searches_;
    StarClosers closers_;
};

}  // namespace tolvo::vemra
