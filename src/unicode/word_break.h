// Word boundaries by the default rules of UAX #29 alone, over ICU's
// Word_Break and Extended_Pictographic properties: no dictionaries, so runs of
// Thai, Han or kana split as the rules say (one character each where no rule
// joins them). segments.h keeps ICU's dictionary words for the `tokens`
// built-in; sentences and tokens of prose use these.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tolvo {

// The boundaries one after the other, without the text's start: each call of
// next() gives the next boundary, text.size() last, then npos. The walk keeps
// a few characters of state and never allocates, so a text of any length is
// walked in constant memory.
class WordBreakWalk {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    explicit WordBreakWalk(std::string_view text) : text_(text) {}
    std::size_t next();

private:
    struct Char {
        unsigned char wb = 0;  // UWordBreakValues
        bool pictographic = false;
        std::size_t length = 0;
    };
    Char read(std::size_t at) const;
    // Word_Break of the first character from `at` on that is not Extend,
    // Format or ZWJ; Other at the end of the text.
    unsigned char class_after(std::size_t at) const;
    bool breaks_before(const Char& b, std::size_t at) const;
    void take(const Char& b);

    std::string_view text_;
    std::size_t at_ = 0;
    bool started_ = false;
    bool done_ = false;
    unsigned char raw_ = 0;        // the previous character as it stands
    unsigned char last_ = 0;       // the previous character once Extend and Format joined it
    unsigned char before_last_ = 0;
    std::size_t regional_run_ = 0;  // regional indicators ending at last_
};

// All boundaries in increasing order, from 0 to text.size() (both included);
// the empty text gives {0}.
std::vector<std::size_t> word_boundaries(std::string_view text);

}  // namespace tolvo
