#include "translate/jq/translate_jq.h"

#include "translate/jq/lexer.h"

#include <charconv>
#include <optional>

namespace tolvo {

namespace {

using Kind = JqTokenKind;

constexpr std::string_view missing_key_note =
    "?: a missing key is an empty result in Tolvo (jq yields null, or a type error without ?)";
constexpr std::string_view slice_note = "slice: Tolvo streams the selected elements; jq boxes them into one array";
constexpr std::string_view map_note = "map: Tolvo streams the mapped values; jq boxes them into one array";
constexpr std::string_view keys_note = "keys: Tolvo streams the names; jq boxes them into one array";
// jq holds every value true but null and false; the bare value test "::"
// would hold 0, "" and containers false.
constexpr std::string_view truthy_self = "::::type != \"null\" && :: != false";
constexpr std::string_view collect_note = "array collect: Tolvo streams the values; jq boxes them into one array";
constexpr std::string_view projection_note =
    "value projection: scalar leaves agree with jq; a container projects as empty here \u2014 pipe it through | json "
    "to serialize the subtree";

enum class Shape { Path, Sliced, Mapped, Command };

// How a path ended: on a slice, and whether it iterates (holds "[]").
struct PathEnd {
    bool sliced = false;
    bool iterates = false;
};

enum class Bracket { Step, Each, Slice };

// What a condition term or a whole condition reads, so that a pipe knows
// what it hands on: the input itself, a path, a literal, or a truth value.
struct Operand {
    enum class Kind { Identity, Path, Literal, Condition };
    Kind kind = Kind::Condition;
    std::string text;       // a path without its "::"; else the text as written
    bool iterates = false;  // a path through "[]" names many nodes
};

std::optional<std::string_view> array_function_command(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> table[] = {
        {"add", "sum"},   {"min", "min"},   {"max", "max"},         {"sort", "sort"},          {"first", "first"},
        {"last", "last"}, {"join", "join"}, {"reverse", "reverse"}, {"unique", "unique @| sort"}};
    for (const auto& [jq, command] : table)
        if (jq == name) return command;
    return std::nullopt;
}

TranslateError unsupported(std::string message) { return TranslateError::unsupported(std::move(message)); }

class JqParser {
public:
    explicit JqParser(std::vector<JqToken> tokens) : tokens_(std::move(tokens)) {}

    Translated<Translation> run() {
        if (!tokens_.empty() && tokens_.front().kind == Kind::LBracket) return collect();
        auto shape = pipeline(Shape::Path);
        if (!shape) return std::unexpected(shape.error());
        if (auto left = no_leftover(); !left) return std::unexpected(left.error());
        close_values(*shape);
        if (*shape == Shape::Path || *shape == Shape::Sliced) out_.add_note(projection_note);
        return std::move(out_);
    }

private:
    // The values of what the output names; the bare input is the root "^".
    void close_values(Shape shape) {
        if (shape == Shape::Path && out_.text.empty()) out_.text += "^";
        if (shape != Shape::Command) out_.text += "::";
    }

    const JqToken* peek(std::size_t ahead = 0) const {
        return position_ + ahead < tokens_.size() ? &tokens_[position_ + ahead] : nullptr;
    }
    bool at(Kind kind, std::size_t ahead = 0) const {
        const JqToken* token = peek(ahead);
        return token && token->kind == kind;
    }
    bool at_ident(std::string_view name, bool call) const {
        const JqToken* token = peek();
        return token && token->kind == Kind::Ident && token->text == name && token->call == call;
    }
    const JqToken* next_token() {
        const JqToken* token = peek();
        ++position_;
        return token;
    }
    Translated<void> expect_token(Kind kind, std::string_view what) {
        const JqToken* token = peek();
        if (token && token->kind == kind) {
            ++position_;
            return {};
        }
        return std::unexpected(TranslateError::syntax("expected " + std::string(what), token ? token->offset : 0));
    }
    Translated<void> no_leftover() const {
        const JqToken* token = peek();
        if (!token) return {};
        return std::unexpected(
            TranslateError::syntax("unexpected trailing '" + token->display() + "'", token->offset));
    }

    Translated<Shape> pipeline(Shape shape) {
        auto current = segment(shape);
        while (current && at(Kind::Pipe)) {
            ++position_;
            current = segment(*current);
        }
        return current;
    }

    Translated<Shape> segment(Shape shape) {
        const JqToken* token = peek();
        if (!token) return std::unexpected(TranslateError::syntax("expected a command, found end"));
        const bool valued = shape == Shape::Mapped || shape == Shape::Command;
        switch (token->kind) {
            case Kind::Dot: {
                if (shape == Shape::Sliced)
                    return std::unexpected(unsupported("navigation on a sliced array (iterate the slice with [] first)"));
                if (valued) return std::unexpected(unsupported("navigation after a value-producing command"));
                auto end = path(out_.text);
                if (!end) return std::unexpected(end.error());
                return end->sliced ? Shape::Sliced : Shape::Path;
            }
            case Kind::DotDot:
                return std::unexpected(unsupported("recursive descent .. (use Tolvo's // in a hand-written query)"));
            case Kind::LBracket:
                return std::unexpected(unsupported("array construction inside a pipeline (only supported at the start)"));
            case Kind::Var: return std::unexpected(unsupported("the variable $" + token->text));
            case Kind::Ident: return function(shape, *token);
            default:
                return std::unexpected(TranslateError::syntax("expected a command, found " + token->display()));
        }
    }

    Translated<Shape> function(Shape shape, const JqToken& token) {
        const bool valued = shape == Shape::Mapped || shape == Shape::Command;
        const std::string& name = token.text;
        if (name == "map" && token.call) {
            if (valued) return std::unexpected(unsupported("map after a value-producing command"));
            ++position_;
            if (auto open = expect_token(Kind::LParen, "'(' after map"); !open) return std::unexpected(open.error());
            if (shape == Shape::Path) out_.text += "/*";
            if (!at(Kind::Dot)) return std::unexpected(unsupported("map with a non-path body"));
            // The body runs on each element as a pipeline of its own: paths
            // and selects go on naming nodes, anything else yields values.
            auto body = pipeline(Shape::Path);
            if (!body) return std::unexpected(body.error());
            if (*body == Shape::Sliced) return std::unexpected(unsupported("a slice inside map"));
            if (*body != Shape::Path) return std::unexpected(unsupported("map with a non-path body"));
            if (auto close = expect_token(Kind::RParen, "')' to close map"); !close)
                return std::unexpected(close.error());
            out_.add_note(map_note);
            return Shape::Mapped;
        }
        if (name == "select" && token.call) {
            if (shape == Shape::Sliced)
                return std::unexpected(unsupported(
                    "select on a sliced array (jq tests the whole array; iterate the slice with [] first)"));
            if (valued) return std::unexpected(unsupported("select after a value-producing command"));
            // A predicate needs a step to stand on; the bare input has none.
            if (out_.text.empty())
                return std::unexpected(unsupported("select on the whole input (start from a path: .[] | select(\u2026))"));
            ++position_;
            if (auto open = expect_token(Kind::LParen, "'(' after select"); !open)
                return std::unexpected(open.error());
            auto read = piped_condition();
            if (!read) return std::unexpected(read.error());
            auto condition = truth(*read);
            if (!condition) return std::unexpected(condition.error());
            if (auto close = expect_token(Kind::RParen, "')' to close select"); !close)
                return std::unexpected(close.error());
            out_.text += "[" + *condition + "]";
            return Shape::Path;
        }
        if (name == "keys" && !token.call) {
            if (shape != Shape::Path) return std::unexpected(unsupported("keys after a value-producing command"));
            ++position_;
            out_.text += "/*:::name @| sort";
            out_.add_note(keys_note);
            return Shape::Command;
        }
        if (name == "length" && !token.call) {
            ++position_;
            out_.text += shape == Shape::Path ? "::::length" : shape == Shape::Command ? " @| count" : ":: @| count";
            return Shape::Command;
        }
        if (auto command = array_call(); command) {
            out_.text += shape == Shape::Path ? "/*:: @| " : shape == Shape::Command ? " @| " : ":: @| ";
            out_.text += **command;
            return Shape::Command;
        } else if (command.error().has_value()) {
            return std::unexpected(*command.error());
        }
        return std::unexpected(unsupported("the " + name + " function"));
    }

    // The command of an array function at the position with its literal
    // argument; an error of nothing when the name is no array function.
    std::expected<std::optional<std::string>, std::optional<TranslateError>> array_call() {
        const JqToken& token = *peek();
        std::optional<std::string_view> command = array_function_command(token.text);
        if (!command) return std::unexpected(std::nullopt);
        ++position_;
        std::string text(*command);
        if (token.call) {
            if (auto open = expect_token(Kind::LParen, "'('"); !open) return std::unexpected(open.error());
            const JqToken* argument = next_token();
            if (!argument || argument->kind != Kind::Str)
                return std::unexpected(unsupported(token.text + " with a non-literal argument"));
            if (auto close = expect_token(Kind::RParen, "')'"); !close) return std::unexpected(close.error());
            text += "(" + literal_text(argument->text) + ")";
        }
        return text;
    }

    // A path that begins with ".", appended to out.
    Translated<PathEnd> path(std::string& out) {
        if (auto dot = expect_token(Kind::Dot, "'.'"); !dot) return std::unexpected(dot.error());
        PathEnd end;
        bool& sliced = end.sliced;
        while (const JqToken* token = peek()) {
            if (sliced) {
                if (token->kind == Kind::LBracket && at(Kind::RBracket, 1)) {
                    position_ += 2;
                    sliced = false;
                    end.iterates = true;
                    continue;
                }
                if (token->kind == Kind::Dot || token->kind == Kind::Str || token->kind == Kind::LBracket ||
                    (token->kind == Kind::Ident && !token->call))
                    return std::unexpected(unsupported("indexing into a slice (iterate it with [] first)"));
                break;
            }
            if (token->kind == Kind::Dot) {
                ++position_;
            } else if ((token->kind == Kind::Ident && !token->call) || token->kind == Kind::Str) {
                ++position_;
                if (auto step = append_key(out, token->text); !step) return std::unexpected(step.error());
            } else if (token->kind == Kind::Question) {
                ++position_;
                out_.add_note(missing_key_note);
            } else if (token->kind == Kind::LBracket) {
                auto read = bracket(out);
                if (!read) return std::unexpected(read.error());
                sliced = *read == Bracket::Slice;
                end.iterates = end.iterates || *read == Bracket::Each;
            } else {
                break;
            }
        }
        return end;
    }

    static Translated<void> append_key(std::string& out, std::string_view key) {
        auto name = step_name(key);
        if (!name) return std::unexpected(name.error());
        out += "/" + *name;
        return {};
    }

    // "[...]" at the position.
    Translated<Bracket> bracket(std::string& out) {
        if (at(Kind::RBracket, 1)) {
            position_ += 2;
            out += "/*";
            return Bracket::Each;
        }
        if (at(Kind::Str, 1)) {
            const std::string key = peek(1)->text;
            position_ += 2;
            if (auto close = expect_token(Kind::RBracket, "']'"); !close) return std::unexpected(close.error());
            if (auto step = append_key(out, key); !step) return std::unexpected(step.error());
            return Bracket::Step;
        }
        ++position_;
        auto start = signed_index();
        if (!start) return std::unexpected(start.error());
        if (at(Kind::RBracket)) {
            ++position_;
            if (!*start) return std::unexpected(TranslateError::syntax("expected ':' or ']' in a bracket segment"));
            const long long n = **start;
            out += n >= 0 ? "/" + std::to_string(n) : "/*[" + std::to_string(n) + "]";
            return Bracket::Step;
        }
        if (auto colon = expect_token(Kind::Colon, "':' or ']' in a bracket segment"); !colon)
            return std::unexpected(colon.error());
        auto end = signed_index();
        if (!end) return std::unexpected(end.error());
        if (auto close = expect_token(Kind::RBracket, "']' to close the slice"); !close)
            return std::unexpected(close.error());
        std::string range = "/*[";
        if (*start) {
            auto first = **start >= 0 ? checked_add(**start, 1, "the slice start") : Translated<long long>(**start);
            if (!first) return std::unexpected(first.error());
            range += std::to_string(*first);
        }
        range += "..";
        if (*end) {
            auto last = **end >= 0 ? Translated<long long>(**end) : checked_add(**end, -1, "the slice end");
            if (!last) return std::unexpected(last.error());
            range += std::to_string(*last);
        }
        out += range + "]";
        out_.add_note(slice_note);
        return Bracket::Slice;
    }

    Translated<std::optional<long long>> signed_index() {
        const bool negative = at(Kind::Minus);
        if (negative) ++position_;
        const JqToken* token = peek();
        if (!token || token->kind != Kind::Number) {
            if (negative) return std::unexpected(TranslateError::syntax("expected a number after '-'"));
            return std::optional<long long>();
        }
        if (token->text.find('.') != std::string::npos)
            return std::unexpected(unsupported("the non-integer index " + token->text));
        ++position_;
        long long value = 0;
        const char* begin = token->text.data();
        const char* end = begin + token->text.size();
        auto [stop, status] = std::from_chars(begin, end, value);
        if (status != std::errc() || stop != end)
            return std::unexpected(TranslateError::syntax("bad number " + token->text));
        return std::optional<long long>(negative ? -value : value);
    }

    using OperandKind = Operand::Kind;

    // A condition whose pipes hand each value on, "|" binding loosest. After
    // a path to one node the next filter reads its paths below that node;
    // after a path through "[]" it tests each node the path names, which the
    // path then keeps as its predicate (jq selects when any of them holds).
    Translated<Operand> piped_condition() {
        const std::size_t depth = depth_;
        auto left = or_condition();
        while (left && at(Kind::Pipe)) {
            if (depth_ >= max_translate_depth) return std::unexpected(unsupported(std::string(too_deep_reason)));
            ++depth_;
            ++position_;
            left = piped(std::move(*left));
        }
        depth_ = depth;
        return left;
    }

    Translated<Operand> piped(Operand subject) {
        if (subject.kind == OperandKind::Literal || subject.kind == OperandKind::Condition) {
            // Of the filters, only a negation reads a truth value.
            const bool last = !peek(1) || at(Kind::Pipe, 1) || at(Kind::RParen, 1);
            if (!at(Kind::Not) || !last)
                return std::unexpected(unsupported("a pipe after a condition or a literal (only '| not' may follow one)"));
            ++position_;
            auto tested = truth(subject);
            if (!tested) return std::unexpected(tested.error());
            return Operand{OperandKind::Condition, "!(" + *tested + ")"};
        }
        const bool each = subject.kind == OperandKind::Path && subject.iterates;
        std::string outer = std::move(prefix_);
        prefix_ = subject.kind == OperandKind::Path && !each ? subject.text : std::string();
        auto stage = or_condition();
        prefix_ = std::move(outer);
        if (!stage || !each) return stage;
        if (stage->kind == OperandKind::Identity) return subject;
        if (stage->kind == OperandKind::Path) return Operand{OperandKind::Path, subject.text + stage->text, true};
        auto tested = truth(*stage);
        if (!tested) return std::unexpected(tested.error());
        return Operand{OperandKind::Condition, subject.text + "[" + *tested + "]"};
    }

    // The text that tests an operand for truth; a path holds when one of
    // the nodes it names is true.
    static Translated<std::string> truth(const Operand& operand) {
        switch (operand.kind) {
            case OperandKind::Path: return operand.text + "[" + std::string(truthy_self) + "]";
            case OperandKind::Identity: return std::string(truthy_self);
            case OperandKind::Literal:
                // A bare number in brackets would select by position.
                return std::unexpected(unsupported("a literal as a truth value (jq holds every number and string true)"));
            case OperandKind::Condition: break;
        }
        return operand.text;
    }

    // The input the filter at the position reads: the node below the pipe, or the input itself.
    Operand current() const {
        if (prefix_.empty()) return Operand{OperandKind::Identity, "::"};
        return Operand{OperandKind::Path, prefix_};
    }

    Translated<Operand> or_condition() { return joined(Kind::Or, " || ", &JqParser::and_condition); }
    Translated<Operand> and_condition() { return joined(Kind::And, " && ", &JqParser::comparison); }

    // Operands read by `operand`, separated by the word `word`, joined by `glue`.
    Translated<Operand> joined(Kind word, std::string_view glue, Translated<Operand> (JqParser::*operand)()) {
        auto left = (this->*operand)();
        if (!left || !at(word)) return left;
        auto text = truth(*left);
        while (text && at(word)) {
            ++position_;
            auto right = (this->*operand)();
            if (!right) return std::unexpected(right.error());
            auto tested = truth(*right);
            if (!tested) return std::unexpected(tested.error());
            *text += std::string(glue) + *tested;
        }
        if (!text) return std::unexpected(text.error());
        return Operand{OperandKind::Condition, std::move(*text)};
    }

    static std::string value_text(const Operand& operand) {
        return operand.kind == OperandKind::Path ? operand.text + "::" : operand.text;
    }

    Translated<Operand> comparison() {
        auto left = condition_term();
        if (!left || !at(Kind::Op)) return left;
        std::string op = next_token()->text;
        auto right = condition_term();
        if (!right) return right;
        return Operand{OperandKind::Condition,
                       value_text(*left) + " " + (op == "==" ? "=" : op) + " " + value_text(*right)};
    }

    Translated<Operand> condition_term() {
        const JqToken* token = peek();
        if (!token) return std::unexpected(TranslateError::syntax("expected a condition, found end"));
        switch (token->kind) {
            case Kind::Dot: {
                std::string text = prefix_;
                auto end = path(text);
                if (!end) return std::unexpected(end.error());
                if (end->sliced) return std::unexpected(unsupported("a slice inside a condition"));
                if (text.empty()) return current();
                return Operand{OperandKind::Path, std::move(text), end->iterates};
            }
            case Kind::LParen: {
                if (depth_ >= max_translate_depth) return std::unexpected(unsupported(std::string(too_deep_reason)));
                ++position_;
                ++depth_;
                auto inner = piped_condition();
                --depth_;
                if (!inner) return inner;
                if (auto close = expect_token(Kind::RParen, "')' to close the group"); !close)
                    return std::unexpected(close.error());
                auto tested = truth(*inner);
                if (!tested) return std::unexpected(tested.error());
                return Operand{OperandKind::Condition, "(" + *tested + ")"};
            }
            case Kind::Not: {
                ++position_;
                auto tested = truth(current());
                if (!tested) return std::unexpected(tested.error());
                return Operand{OperandKind::Condition, "!(" + *tested + ")"};
            }
            case Kind::Minus: {
                ++position_;
                const JqToken* number = next_token();
                if (!number || number->kind != Kind::Number)
                    return std::unexpected(TranslateError::syntax("expected a number after '-'"));
                return Operand{OperandKind::Literal, "-" + number->text};
            }
            case Kind::Number: ++position_; return Operand{OperandKind::Literal, token->text};
            case Kind::Str: ++position_; return Operand{OperandKind::Literal, literal_text(token->text)};
            case Kind::Ident: {
                if (token->text != "has" || !token->call)
                    return std::unexpected(unsupported("the " + token->text + " function in a condition"));
                ++position_;
                if (auto open = expect_token(Kind::LParen, "'(' after has"); !open)
                    return std::unexpected(open.error());
                const JqToken* key = next_token();
                if (!key || key->kind != Kind::Str) return std::unexpected(unsupported("has with a non-literal key"));
                if (auto close = expect_token(Kind::RParen, "')' to close has"); !close)
                    return std::unexpected(close.error());
                // A key that is there, tested below the node the pipe stands on.
                std::string text = prefix_;
                if (auto step = append_key(text, key->text); !step) return std::unexpected(step.error());
                return Operand{OperandKind::Condition, std::move(text)};
            }
            default:
                return std::unexpected(TranslateError::syntax("expected a condition, found " + token->display()));
        }
    }

    Translated<Translation> collect() {
        ++position_;
        auto shape = pipeline(Shape::Path);
        if (!shape) return std::unexpected(shape.error());
        if (auto close = expect_token(Kind::RBracket, "']' to close the array collect"); !close)
            return std::unexpected(close.error());
        close_values(*shape);
        out_.add_note(collect_note);
        while (at(Kind::Pipe)) {
            ++position_;
            const JqToken* token = peek();
            if (!token)
                return std::unexpected(unsupported("'end' after an array collect (only array functions follow)"));
            if (at_ident("length", false)) {
                ++position_;
                out_.text += " @| count";
                continue;
            }
            if (token->kind == Kind::Ident) {
                if (auto command = array_call(); command) {
                    out_.text += " @| " + **command;
                    continue;
                } else if (command.error().has_value()) {
                    return std::unexpected(*command.error());
                }
            }
            return std::unexpected(
                unsupported("'" + token->display() + "' after an array collect (only array functions follow)"));
        }
        if (auto left = no_leftover(); !left) return std::unexpected(left.error());
        return std::move(out_);
    }

    std::vector<JqToken> tokens_;
    std::size_t position_ = 0;
    std::size_t depth_ = 0;
    std::string prefix_;  // the path a pipe in a condition hands on
    Translation out_;
};

}  // namespace

Translated<Translation> translate_jq(std::string_view source) {
    auto tokens = tokenize_jq(source);
    if (!tokens) return std::unexpected(tokens.error());
    return JqParser(std::move(*tokens)).run();
}

}  // namespace tolvo
