#include "core/syntax/highlight.h"

#include <array>

#include "core/syntax/catalogue.h"
#include "core/time/text_digits.h"

namespace tolvo {

namespace {

// Every operator spelling; the scanner takes the longest one that matches,
// so the order here does not matter. The dotted words are the comparison
// words in Greek, Russian and Latin.
constexpr std::array<std::string_view, 87> kOperatorSpellings{
    ".τουλάχιστον.", ".τουλαχιστον.", ".μεγαλύτερο.", ".μεγαλυτερο.", ".μικρότερο.", ".μικροτερο.",
    ".τοπολύ.",      ".τοπολυ.",      ".неболее.",    ".неменее.",    ".менее.",     ".более.",
    ".nonmaior.",    ".nonminor.",    ".minor.",      ".maior.",      ".nonsup.",    ".noninf.",
    ".inf.",         ".sup.",         "(())",         "((_))",        "(_)",         "(.)",
    "(*.)",          "(*-)",          "(*)",          "(-)",          ",__",         "*__",
    "__",            ":=:?",          ":=:",          "%+",           "::::",        ";;;",
    ";;-",           ":::",           "::;",          "::",           ":--",         ":-",
    ":",             "--:",           "-:",           "-;;",          "-;",          ";-",
    "(?",            "(:",            "(;",           "(+",           "<=>?",        "<=>",
    "-->",           "<--",           "~>",           "<~",           "->",          "<-",
    "--",            "@|",            "&&",           "||",           "!==",         "==",
    "=~",            "!~",            "?=",           ">=",           "<=",          "!=",
    "*=",            "|",             "!",            "=",            "<",           ">",
    "+",             "{",             "}",            "?",            "(",           ")",
    "[",             "]",             ",",
};

constexpr std::array<std::string_view, 9> kKeywords{"or", "et", "ou", "def", "not", "and", "vel", "non", "macro"};

constexpr std::string_view kReset = "\x1b[0m";

std::string_view escape_of(HighlightClass cls) {
    switch (cls) {
        case HighlightClass::Keyword: return "\x1b[1;36m";
        case HighlightClass::Quoted: return "\x1b[32m";
        case HighlightClass::Numeral: return "\x1b[35m";
        case HighlightClass::Operator: return "\x1b[33m";
        case HighlightClass::Separator: return "\x1b[34m";
        case HighlightClass::Accessor: return "\x1b[36m";
        case HighlightClass::Plain: break;
    }
    return {};
}

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool highlight_is_name_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == '-'; }
bool is_unit_char(char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '%' || c == '*' || c == '-' || c == '/' || c == '^';
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::vector<HighlightSpan> run() {
        while (at_ < text_.size()) step();
        return std::move(spans_);
    }

private:
    char peek(std::size_t ahead) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }

    std::size_t run_from(std::size_t from, bool (*test)(char)) const {
        while (from < text_.size() && test(text_[from])) ++from;
        return from;
    }

    void emit(HighlightClass cls, std::size_t end) {
        spans_.push_back(HighlightSpan{cls, text_.substr(at_, end - at_)});
        at_ = end;
    }

    void step() {
        const char c = text_[at_];
        if (is_space(c)) return emit(HighlightClass::Plain, run_from(at_, is_space));
        if (c == '"' || c == '\'') return quoted(c);
        if (c == '.' && (is_ascii_letter(peek(1)) || peek(1) == '_'))
            return emit(HighlightClass::Accessor, run_from(at_ + 1, highlight_is_name_char));
        if (is_lower(c)) return word();
        if (is_ascii_digit(c)) return numeral();
        if (!(c == '@' && peek(1) == '|')) {
            if (c == '@' || c == '$' || c == '%') {
                const std::size_t signs = run_from(at_ + 1, [](char s) { return s == '$' || s == '*' || s == '-' || s == '.'; });
                return emit(HighlightClass::Accessor, run_from(signs, highlight_is_name_char));
            }
            if (c == '_' || is_upper(c)) return word();
        }
        if (text_.substr(at_).starts_with("../"))
            return emit(HighlightClass::Separator, at_ + (text_.substr(at_).starts_with("..//") ? 4 : 3));
        if (c == '/') return emit(HighlightClass::Separator, at_ + (peek(1) == '/' ? 2 : 1));
        std::size_t longest = 0;
        for (std::string_view op : kOperatorSpellings)
            if (op.size() > longest && text_.substr(at_).starts_with(op)) longest = op.size();
        if (longest) return emit(HighlightClass::Operator, at_ + longest);
        emit(HighlightClass::Plain, at_ + character_length());
    }

    void quoted(char quote) {
        std::size_t i = at_ + 1;
        while (i < text_.size() && text_[i] != quote) i += text_[i] == '\\' ? 2 : 1;
        emit(HighlightClass::Quoted, std::min(i + 1, text_.size()));
    }

    void numeral() {
        std::size_t end = run_from(at_, is_ascii_digit);
        if (end + 1 < text_.size() && text_[end] == '.' && is_ascii_digit(text_[end + 1]))
            end = run_from(end + 1, is_ascii_digit);
        if (end < text_.size() && is_ascii_letter(text_[end])) end = run_from(end, is_unit_char);
        emit(HighlightClass::Numeral, end);
    }

    void word() {
        std::size_t end = at_;
        while (end < text_.size() && highlight_is_name_char(text_[end])) {
            if (text_[end] == '-' && ends_word(end + 1)) break;
            ++end;
        }
        const std::string_view w = text_.substr(at_, end - at_);
        HighlightClass cls = HighlightClass::Plain;
        if (w == "__") {
            cls = HighlightClass::Operator;
        } else if (const Builtin* b = find_builtin(w); b && (b->value_level != 0 || b->shape != BuiltinShape::Scalar)) {
            cls = HighlightClass::Keyword;
        } else {
            for (std::string_view k : kKeywords)
                if (w == k) cls = HighlightClass::Keyword;
        }
        emit(cls, end);
    }

    // Whether a '-' whose next character is at `next` ends the word before it.
    bool ends_word(std::size_t next) const {
        if (next >= text_.size()) return false;
        const char n = text_[next];
        if (n == '-' || n == ';' || n == '>') return true;
        return n == ':' && !(next + 1 < text_.size() && text_[next + 1] == ':');
    }

    // The bytes of the UTF-8 character at the position, at least one.
    std::size_t character_length() const {
        const auto lead = static_cast<unsigned char>(text_[at_]);
        std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        std::size_t end = at_ + 1;
        while (end < text_.size() && end < at_ + n && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) ++end;
        return end - at_;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::vector<HighlightSpan> spans_;
};

}  // namespace

std::vector<HighlightSpan> highlight_spans(std::string_view query) { return Scanner(query).run(); }

std::string highlight_query(std::string_view query) {
    std::string out;
    out.reserve(query.size() + 32);
    for (const HighlightSpan& span : highlight_spans(query)) {
        if (span.cls == HighlightClass::Plain) {
            out += span.text;
            continue;
        }
        out += escape_of(span.cls);
        out += span.text;
        out += kReset;
    }
    return out;
}

}  // namespace tolvo
