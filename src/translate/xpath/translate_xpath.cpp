#include "translate/xpath/translate_xpath.h"

#include "translate/query_tree.h"
#include "translate/xpath/compare.h"
#include "translate/xpath/lexer.h"

#include <charconv>
#include <optional>

namespace tolvo {

namespace {

using XpathKind = XpathTokenKind;

constexpr std::string_view text_note =
    "text(): XPath splits an element's text into several text nodes at a comment or processing instruction inside "
    "it; Tolvo reads the element's text as one";

// Under a default namespace XPath matches no element by a name without a
// prefix; the query, which matches names as written, stops instead.
constexpr std::string_view default_namespace_stop =
    "an element name in a document that declares a default namespace (an xmlns attribute): XPath matches no element "
    "in it by a name without a prefix, and the translation does not know the bindings";

// Every refusal names the offset, in characters, at which the construct begins.
TranslateError xpath_unsupported(std::string message, std::size_t offset) {
    return TranslateError::unsupported(std::move(message), offset);
}
TranslateError xpath_syntax(std::string message, std::size_t offset) {
    return TranslateError::syntax(std::move(message), offset);
}

// A refusal written where the offset is not known, given the offset of the
// construct it was met in.
TranslateError at_offset(TranslateError error, std::size_t offset) {
    if (!error.offset) error.offset = offset;
    return error;
}

// A run of ASCII digits that fits a signed 64-bit integer; a position or a
// count the query language reads.
enum class Whole { Fits, Fraction, TooLarge };

Whole read_whole(const std::string& text, long long& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto [stop, status] = std::from_chars(begin, end, value);
    if (text.find('.') != std::string::npos || stop != end) return Whole::Fraction;
    return status == std::errc() ? Whole::Fits : Whole::TooLarge;
}

// The number a message names as not read: "(non-integer)" or "(out of range)".
std::string not_whole(Whole whole) { return whole == Whole::Fraction ? " (non-integer)" : " (out of range)"; }

struct PathText {
    Branch branch;
    bool ends_in_value = false;
    bool ordered = true;  // its nodes come in document order
};

// A location path while its steps are read.
struct Path {
    Branch branch;
    bool started = false;  // a step or the root anchor is written
    // Written when the path ends: the value read (an attribute's name, or
    // none for the text), and that name as a property operand writes it.
    std::optional<Projection> suffix;
    std::string suffix_operand;
    bool attribute = false;  // the suffix reads an attribute
    // The nodes reached may hold one another (after a "//" step), so that
    // a further step may reach them out of document order; or it did.
    bool nested = false;
    bool unordered = false;

    // A step that writes no separator of its own starts from the root when
    // nothing is written before it.
    void anchor() {
        if (!started) branch.anchor.kind = AnchorKind::Caret;
        started = true;
    }
    Translated<void> step(std::string_view text) {
        auto steps = steps_of(text);
        if (!steps) return std::unexpected(steps.error());
        for (PathItem& item : *steps) branch.steps.push_back(std::move(item));
        started = true;
        return {};
    }
    void predicate(Predicate predicate) { add_predicate(branch.steps, std::move(predicate)); }
};

// A positional bracket as the query writes it: one position (a negative
// one counts from the end), or a range with either end open.
struct Position {
    std::optional<long long> index;
    std::optional<long long> from, to;

    static Position single(long long n) { return {n, std::nullopt, std::nullopt}; }
    static Position span(std::optional<long long> from, std::optional<long long> to) {
        return {std::nullopt, from, to};
    }

    std::string text() const {
        if (index) return std::to_string(*index);
        return (from ? std::to_string(*from) : "") + ".." + (to ? std::to_string(*to) : "");
    }
    Predicate predicate() const {
        if (index) return Predicate{std::int64_t{*index}};
        return Predicate{PredicateSlice{from, to}};
    }
};

struct PredicateRead {
    Predicate predicate;
    std::optional<Position> position;
    bool excluded = false;  // the position is the one node left out (position() != n)

    static PredicateRead at(Position position) { return {position.predicate(), position}; }
    static PredicateRead of(Condition condition) { return {Predicate{std::move(condition)}, std::nullopt}; }
};

// The position counted among the siblings that pass the same step test
// (`test`, as "b") and `conditions`: the n-th has n-1 of them before it and
// not n. None where the bracket keeps all or nothing of any list, so that
// counting the whole step gives the same.
Translated<std::optional<Condition>> among_siblings(const Position& position, const std::string& test,
                                                    const std::vector<Predicate>& conditions) {
    auto has = [&](std::string_view axis, long long n) -> Translated<Condition> {
        auto steps = steps_of(std::string(axis) + test);
        if (!steps) return std::unexpected(steps.error());
        for (const Predicate& condition : conditions) add_predicate(*steps, condition);
        add_predicate(*steps, Predicate{std::int64_t{n}});
        return holds(Expr{PathExpr{Branch{std::nullopt, PathAnchor{}, std::move(*steps)}}});
    };
    auto fewer = [&](std::string_view axis, long long n) -> Translated<Condition> {
        auto count = has(axis, n);
        if (!count) return count;
        return negation(std::move(*count));
    };
    std::optional<Condition> out;
    auto also = [&](Translated<Condition> part) -> Translated<void> {
        if (!part) return std::unexpected(part.error());
        out = out ? all_of(std::move(*out), std::move(*part)) : std::move(*part);
        return {};
    };
    if (position.index) {
        const long long n = *position.index;
        if (n == 0) return std::nullopt;
        const std::string_view axis = n > 0 ? "<<" : ">>";
        const long long k = n > 0 ? n : -n;
        if (k > 1)
            if (auto done = also(has(axis, k - 1)); !done) return std::unexpected(done.error());
        if (auto done = also(fewer(axis, k)); !done) return std::unexpected(done.error());
        return out;
    }
    if (position.to && *position.to < 1) return std::nullopt;
    if (position.from && *position.from > 1)
        if (auto done = also(has("<<", *position.from - 1)); !done) return std::unexpected(done.error());
    if (position.to)
        if (auto done = also(fewer("<<", *position.to)); !done) return std::unexpected(done.error());
    return out;
}

class XpathParser {
public:
    XpathParser(std::vector<XpathToken> tokens, std::size_t end) : tokens_(std::move(tokens)), end_(end) {}

    Translated<Translation> run() {
        Query tree;
        if (at_call("sum")) {
            ++position_;
            if (auto open = expect_token(XpathKind::LParen, "'(' after sum"); !open)
                return std::unexpected(open.error());
            auto path = location_path();
            if (!path) return std::unexpected(path.error());
            if (auto close = expect_token(XpathKind::RParen, "')' to close sum"); !close)
                return std::unexpected(close.error());
            if (!path->ends_in_value) path->branch.projection = Projection{};
            auto stages = xpath_sum_stages();
            if (!stages) return std::unexpected(stages.error());
            tree.branches.push_back(std::move(path->branch));
            tree.stages = std::move(*stages);
        } else if (at_call("count")) {
            ++position_;
            if (auto open = expect_token(XpathKind::LParen, "'(' after count"); !open)
                return std::unexpected(open.error());
            auto paths = union_paths();
            if (!paths) return std::unexpected(paths.error());
            if (auto close = expect_token(XpathKind::RParen, "')' to close count"); !close)
                return std::unexpected(close.error());
            auto stages = stages_of("@| count");
            if (!stages) return std::unexpected(stages.error());
            tree.branches = std::move(paths->branches);
            tree.stages = std::move(*stages);
        } else if (const XpathToken* call = peek(); call && call->kind == XpathKind::Name && call->call) {
            return std::unexpected(xpath_unsupported(
                "the " + call->text + "() function around a path (sum() and count() are translated)", call->offset));
        } else {
            auto paths = union_paths();
            if (!paths) return std::unexpected(paths.error());
            // XPath gives a node-set in document order, which the steps may not keep.
            if (!paths->ordered) {
                auto stages = stages_of("@| sort_by(:::id)");
                if (!stages) return std::unexpected(stages.error());
                tree.stages = std::move(*stages);
            }
            tree.branches = std::move(paths->branches);
        }
        if (const XpathToken* left = peek())
            return std::unexpected(TranslateError::syntax("unexpected trailing '" + left->display() + "'", left->offset));
        // The test stands on the root, as no child step ("/*{0}"), before
        // the first path: the run stops there before any answer.
        if (named_)
            if (auto guarded = namespace_guard(tree.branches.front()); !guarded)
                return std::unexpected(guarded.error());
        return written(std::move(tree), std::move(out_));
    }

private:
    const XpathToken* peek(std::size_t ahead = 0) const {
        return position_ + ahead < tokens_.size() ? &tokens_[position_ + ahead] : nullptr;
    }
    // Where the next token begins, or the end of the expression.
    std::size_t here() const { return position_ < tokens_.size() ? tokens_[position_].offset : end_; }
    // Where the token just read begins.
    std::size_t last_offset() const { return position_ > 0 ? tokens_[position_ - 1].offset : 0; }
    bool at(XpathKind kind, std::size_t ahead = 0) const {
        const XpathToken* token = peek(ahead);
        return token && token->kind == kind;
    }
    bool at_separator() const { return at(XpathKind::Slash) || at(XpathKind::SlashSlash); }
    bool at_call(std::string_view name, std::size_t ahead = 0) const {
        const XpathToken* token = peek(ahead);
        return token && token->kind == XpathKind::Name && token->call && token->text == name;
    }
    bool at_word(std::string_view name) const {
        const XpathToken* token = peek();
        return token && token->kind == XpathKind::Name && !token->call && token->text == name;
    }
    const XpathToken* next_token() {
        const XpathToken* token = peek();
        ++position_;
        return token;
    }
    Translated<void> expect_token(XpathKind kind, std::string_view what) {
        const XpathToken* token = peek();
        if (token && token->kind == kind) {
            ++position_;
            return {};
        }
        return std::unexpected(xpath_syntax("expected " + std::string(what), here()));
    }
    // The "()" of text(), node(), last() and position(), after the name.
    Translated<void> empty_arguments() {
        if (auto open = expect_token(XpathKind::LParen, "'('"); !open) return open;
        return expect_token(XpathKind::RParen, "')'");
    }
    // An element name as a step writes it. XPath matches a prefixed name by
    // the namespace its prefix is bound to, which the expression's context
    // gives and the translation does not have.
    Translated<std::string> element_name(std::string_view name, std::size_t offset) {
        if (name.find(':') != std::string_view::npos)
            return std::unexpected(xpath_unsupported("the prefixed name " + std::string(name) +
                                                   " (XPath matches it by the namespace bound to its prefix, which "
                                                   "the translation does not know)",
                                               offset));
        named_ = true;
        auto written = step_name(name);
        if (!written) return std::unexpected(at_offset(written.error(), offset));
        return written;
    }
    // An attribute name as a projection writes it. The prefix xml is bound
    // in every document, and the query reads such a name as written.
    static Translated<std::string> attribute_name(std::string_view name, std::size_t offset) {
        if (name.find(':') != std::string_view::npos && !name.starts_with("xml:"))
            return std::unexpected(xpath_unsupported("the prefixed name " + std::string(name) +
                                                   " (XPath matches it by the namespace bound to its prefix, which "
                                                   "the translation does not know)",
                                               offset));
        auto written = step_name(name);
        if (!written) return std::unexpected(at_offset(written.error(), offset));
        return written;
    }
    Translated<void> enter_group() {
        if (depth_ >= max_translate_depth)
            return std::unexpected(xpath_unsupported(std::string(too_deep_reason), here()));
        ++depth_;
        return {};
    }

    static Translated<void> namespace_guard(Branch& first) {
        auto guard = steps_of("/*{0}");
        if (!guard) return std::unexpected(guard.error());
        auto stop = condition_of(grouped("//*[::xmlns != null && ::xmlns != \"\"] ? \"${null:?" +
                                         std::string(default_namespace_stop) + "}\" : true"));
        if (!stop) return std::unexpected(stop.error());
        add_predicate(*guard, Predicate{std::move(*stop)});
        for (PathItem& item : first.steps) guard->push_back(std::move(item));
        first.steps = std::move(*guard);
        first.anchor.kind = AnchorKind::Root;
        return {};
    }

    struct Union {
        std::vector<Branch> branches;
        bool ordered = true;
    };

    Translated<Union> union_paths() {
        auto first = location_path();
        if (!first) return std::unexpected(first.error());
        Union paths;
        const bool ends_in_value = first->ends_in_value;
        paths.ordered = first->ordered;
        paths.branches.push_back(std::move(first->branch));
        while (at(XpathKind::Pipe)) {
            const std::size_t pipe = next_token()->offset;
            auto next = location_path();
            if (!next) return std::unexpected(next.error());
            // The query gives a stream of values or one of nodes, never both.
            if (next->ends_in_value != ends_in_value)
                return std::unexpected(
                    xpath_unsupported("a union (|) of attribute or text() nodes with elements", pipe));
            paths.branches.push_back(std::move(next->branch));
            paths.ordered = false;
        }
        return paths;
    }

    Translated<PathText> location_path() {
        if (!at_separator())
            return std::unexpected(xpath_unsupported(
                "a relative location path (Tolvo queries are root-anchored; start with / or //)", here()));
        std::string separator = next_token()->kind == XpathKind::Slash ? "/" : "//";
        if (!peek() || at(XpathKind::Pipe)) {
            if (separator == "//") return std::unexpected(xpath_syntax("'//' needs a step", last_offset()));
            PathText root;
            root.branch.anchor.kind = AnchorKind::Caret;
            return root;
        }
        Path path;
        for (;;) {
            if (auto step = location_step(path, separator); !step) return std::unexpected(step.error());
            if (!at_separator()) break;
            if (path.suffix)
                return std::unexpected(xpath_unsupported("a step after an attribute or text() step", here()));
            separator = next_token()->kind == XpathKind::Slash ? "/" : "//";
        }
        // A path that writes no step names the root. An attribute step
        // selects only the nodes that have the attribute, where a projection
        // alone would give a null for each of the others.
        if (!path.started) {
            path.anchor();
        } else if (path.attribute) {
            auto value = operand_of(path.suffix_operand);
            if (!value) return std::unexpected(value.error());
            path.predicate(Predicate{tolvo::comparison(std::move(*value), CompareOp::Ne, Expr::literal(Value::null()))});
        }
        const bool ends_in_value = path.suffix.has_value();
        path.branch.projection = path.suffix;
        return PathText{std::move(path.branch), ends_in_value, !path.unordered};
    }

    // XPath's "//" reaches the node itself too (descendant-or-self), where a
    // step written without the separator would stay on the node alone. The
    // refusal names the "//" (or the descendant:: axis) before the step.
    Translated<void> refuse_after_double_slash(const std::string& separator) const {
        if (separator != "//") return {};
        const XpathToken* token = peek();
        const std::string shown = token->display() + (token->call ? "()" : "");
        return std::unexpected(xpath_unsupported("'//" + shown +
                                               "' (Tolvo's // reaches descendant elements, not the node itself: write "
                                               "//*/" + shown + " to step from each of them)",
                                           last_offset()));
    }

    Translated<void> location_step(Path& path, const std::string& separator) {
        const XpathToken* token = peek();
        if (token && token->kind == XpathKind::AxisName) return axis_step(path, separator);
        if (token && token->kind == XpathKind::At) return attribute_step(path, separator);
        return plain_step(path, separator, separator == "//");
    }

    Translated<void> plain_step(Path& path, const std::string& separator, bool after_double_slash) {
        const XpathToken* token = peek();
        if (!token) return std::unexpected(xpath_syntax("expected a step, found end", end_));
        switch (token->kind) {
            case XpathKind::Dot:
                if (auto refused = refuse_after_double_slash(separator); !refused) return refused;
                ++position_;
                return {};
            case XpathKind::DotDot:
                if (auto refused = refuse_after_double_slash(separator); !refused) return refused;
                ++position_;
                path.anchor();
                path.unordered = true;
                return path.step("\\*");
            case XpathKind::Star:
                ++position_;
                return named_step(path, separator, "*", after_double_slash);
            case XpathKind::Name: {
                if (!token->call) {
                    ++position_;
                    auto name = element_name(token->text, token->offset);
                    if (!name) return std::unexpected(name.error());
                    return named_step(path, separator, *name, after_double_slash);
                }
                if (token->text == "node")
                    return std::unexpected(
                        xpath_unsupported("the node() node test (Tolvo navigates elements only)", token->offset));
                if (token->text != "text")
                    return std::unexpected(xpath_unsupported("the " + token->text + "() node test", token->offset));
                if (auto refused = refuse_after_double_slash(separator); !refused) return refused;
                if (!path.started)
                    return std::unexpected(
                        xpath_unsupported("text() of the document root (it holds no text nodes)", token->offset));
                ++position_;
                if (auto parens = empty_arguments(); !parens) return parens;
                auto guard = xpath_text_node_guard();
                if (!guard) return std::unexpected(guard.error());
                path.predicate(Predicate{std::move(*guard)});
                path.suffix = Projection{};
                path.suffix_operand = "::";
                out_.add_note(text_note);
                return {};
            }
            default: return std::unexpected(xpath_syntax("expected a step, found " + token->display(), token->offset));
        }
    }

    // "@" name, or attribute:: name: the path's value suffix.
    Translated<void> attribute_step(Path& path, const std::string& separator) {
        // From the root, "//@x" reads the attribute of every element, as "//*/@x" does.
        if (separator == "//" && !path.started) {
            if (auto root = path.step("//*"); !root) return root;
        } else if (auto refused = refuse_after_double_slash(separator); !refused) {
            return refused;
        }
        const XpathToken* at_sign = next_token();
        const XpathToken* token = peek();
        if (token && token->kind == XpathKind::Star)
            return std::unexpected(xpath_unsupported(
                (at_sign->kind == XpathKind::At ? "@*" : "attribute::*") +
                    std::string(" (Tolvo projects one named property at a time)"),
                at_sign->offset));
        if (!token || token->kind != XpathKind::Name || token->call)
            return std::unexpected(xpath_syntax("expected an attribute name", here()));
        ++position_;
        auto name = attribute_name(token->text, token->offset);
        if (!name) return std::unexpected(name.error());
        path.suffix = Projection{ProjectionKind::Property, token->text};
        path.suffix_operand = "::" + *name;
        path.attribute = true;
        return {};
    }

    Translated<void> axis_step(Path& path, const std::string& separator) {
        const std::string axis = peek()->text;
        const std::size_t axis_offset = peek()->offset;
        if (axis == "descendant-or-self") return descendant_or_self_step(path);
        if (axis == "child" || axis == "descendant") {
            ++position_;
            // child:: after "//" counts positions within each parent, as the abbreviated step does.
            return plain_step(path, axis == "child" ? separator : "//", axis == "child" && separator == "//");
        }
        if (axis == "attribute") return attribute_step(path, separator);
        std::string_view written;
        if (axis == "parent") {
            written = "\\";
        } else if (axis == "ancestor") {
            written = "\\\\";
        } else if (axis == "ancestor-or-self") {
            // The node itself, then each step up.
            written = "\\*{0;}";
        } else if (axis == "following-sibling") {
            written = ">>";
        } else if (axis == "preceding-sibling") {
            written = "<<";
        } else if (axis != "self") {
            return std::unexpected(xpath_unsupported("the " + axis + ":: axis (no Tolvo equivalent)", axis_offset));
        }
        if (auto refused = refuse_after_double_slash(separator); !refused) return refused;
        ++position_;
        const XpathToken* test = peek();
        std::optional<std::string> name;
        bool node_test = false;
        if (test && test->kind == XpathKind::Star) {
            ++position_;
        } else if (test && test->kind == XpathKind::Name && test->call && test->text == "node") {
            ++position_;
            node_test = true;
            if (auto parens = empty_arguments(); !parens) return parens;
        } else if (test && test->kind == XpathKind::Name && !test->call) {
            if (auto written = element_name(test->text, test->offset); !written)
                return std::unexpected(written.error());
            ++position_;
            name = test->text;
        } else {
            return std::unexpected(xpath_syntax("bad " + axis + ":: node test", here()));
        }
        if (axis == "self") {
            if (name && !path.started)
                return std::unexpected(
                    xpath_unsupported("self::" + *name + " at the root (the document node has no name)", axis_offset));
            if (name)
                if (auto named = named_as(path, *name); !named) return named;
            return axis_predicates(path, axis);
        }
        path.anchor();
        path.unordered = true;
        if (axis == "ancestor-or-self") {
            if (auto step = path.step(written); !step) return step;
            if (name) {
                if (auto named = named_as(path, *name); !named) return named;
            } else if (!node_test) {
                // Above the top element stands the document node, which * leaves out.
                if (auto element = not_root(path); !element) return element;
            }
        } else if (!name) {
            if (auto step = path.step(std::string(written) + "*"); !step) return step;
            if (!node_test && axis != "following-sibling" && axis != "preceding-sibling")
                if (auto element = not_root(path); !element) return element;
        } else {
            auto step = step_name(*name);
            if (!step) return std::unexpected(at_offset(step.error(), test->offset));
            if (auto stepped = path.step(std::string(written) + *step); !stepped) return stepped;
        }
        return axis_predicates(path, axis);
    }

    // The last step keeps the nodes named `name`.
    static Translated<void> named_as(Path& path, const std::string& name) {
        auto read = operand_of(":::name");
        if (!read) return std::unexpected(read.error());
        path.predicate(Predicate{tolvo::comparison(std::move(*read), CompareOp::Eq, text_literal(name))});
        return {};
    }

    // The last step keeps the elements, not the document node.
    static Translated<void> not_root(Path& path) {
        auto read = operand_of(":::is-root");
        if (!read) return std::unexpected(read.error());
        path.predicate(Predicate{negation(holds(std::move(*read)))});
        return {};
    }

    // descendant-or-self:: the node itself and every element below it: no
    // child step or any number of them. After "//" it reaches the same nodes.
    Translated<void> descendant_or_self_step(Path& path) {
        ++position_;
        const XpathToken* test = peek();
        if (test && test->kind == XpathKind::Star) {
        } else if (test && test->kind == XpathKind::Name && !test->call) {
            if (auto written = element_name(test->text, test->offset); !written)
                return std::unexpected(written.error());
        } else if (test && test->kind == XpathKind::Name && test->call && test->text == "node") {
            return std::unexpected(
                xpath_unsupported("the node() node test (Tolvo navigates elements only)", test->offset));
        } else {
            return std::unexpected(xpath_syntax("bad descendant-or-self:: node test", here()));
        }
        ++position_;
        if (path.nested) path.unordered = true;
        path.nested = true;
        path.anchor();
        if (auto step = path.step("/*{0;}"); !step) return step;
        // Above the top element stands the document node, which * leaves out.
        auto kept = test->kind == XpathKind::Star ? not_root(path) : named_as(path, test->text);
        if (!kept) return kept;
        return axis_predicates(path, "descendant-or-self");
    }

    // The condition predicates after a step on an axis other than child;
    // a position there counts along that axis, which the query's brackets
    // do not, and is refused.
    Translated<void> axis_predicates(Path& path, std::string_view axis) {
        while (at(XpathKind::LBracket)) {
            const std::size_t bracket = next_token()->offset;
            auto body = predicate_body();
            if (!body) return std::unexpected(body.error());
            if (body->position)
                return std::unexpected(xpath_unsupported((body->excluded ? "position() != " + body->position->text()
                                                                   : "a position [" + body->position->text() + "]") +
                                                       " after the " + std::string(axis) +
                                                       ":: axis (XPath counts it along the axis)",
                                                   bracket));
            if (auto close = expect_token(XpathKind::RBracket, "']' to close the predicate"); !close) return close;
            path.predicate(std::move(body->predicate));
        }
        return {};
    }

    // A "*" or name step and its predicates. XPath's "//" counts positions
    // among the children of each parent, where a bracket on the query's "//"
    // counts the whole step; there a position becomes a count of the
    // siblings before or after the node, with the condition brackets read so
    // far. A second position would count among the first one's survivors.
    Translated<void> named_step(Path& path, const std::string& separator, const std::string& test,
                                bool after_double_slash) {
        if (path.nested) path.unordered = true;
        if (separator == "//") path.nested = true;
        if (auto step = path.step(separator + test); !step) return step;
        bool counted = false;
        bool positioned = false;
        std::vector<Predicate> conditions;
        while (at(XpathKind::LBracket)) {
            const std::size_t bracket = next_token()->offset;
            auto body = predicate_body();
            if (!body) return std::unexpected(body.error());
            if (auto close = expect_token(XpathKind::RBracket, "']' to close the predicate"); !close) return close;
            if (body->excluded) {
                // Every node but the n-th among the siblings that pass the test and the conditions.
                if (positioned)
                    return std::unexpected(xpath_unsupported(
                        "position() != after a position on one step (XPath counts it among the first one's "
                        "survivors)",
                        bracket));
                auto among = among_siblings(*body->position, test, conditions);
                if (!among) return std::unexpected(among.error());
                if (!*among) continue;
                body->predicate = Predicate{negation(std::move(**among))};
                conditions.push_back(body->predicate);
            } else if (!body->position) {
                conditions.push_back(body->predicate);
            } else if (after_double_slash) {
                auto among = among_siblings(*body->position, test, conditions);
                if (!among) return std::unexpected(among.error());
                if (*among && counted)
                    return std::unexpected(xpath_unsupported(
                        "a second position on one '//' step (XPath counts it within each parent among the first "
                        "one's survivors)",
                        bracket));
                if (*among) {
                    body->predicate = Predicate{std::move(**among)};
                    counted = true;
                }
            }
            if (body->position && !body->excluded) positioned = true;
            path.predicate(std::move(body->predicate));
        }
        return {};
    }

    Translated<PredicateRead> predicate_body() {
        const std::size_t bracket = last_offset();
        const std::size_t start = here();
        if (at_call("last") || at_call("position")) {
            auto read = position_body();
            if (read && !at(XpathKind::RBracket))
                return std::unexpected(xpath_unsupported(
                    "position() or last() inside a larger expression (a position stands alone in its brackets)",
                    start));
            return read;
        }
        return other_predicate(bracket, start);
    }

    // last(), last() - n, or position() compared with a number or last().
    Translated<PredicateRead> position_body() {
        const std::size_t start = here();
        if (at_call("last")) {
            ++position_;
            if (auto parens = empty_arguments(); !parens) return std::unexpected(parens.error());
            if (!at(XpathKind::Minus)) return PredicateRead::at(Position::single(-1));
            ++position_;
            const XpathToken* number = peek();
            if (!number || number->kind != XpathKind::Number)
                return std::unexpected(xpath_syntax("expected a number after last() -", here()));
            ++position_;
            long long n = 0;
            if (Whole whole = read_whole(number->text, n); whole != Whole::Fits)
                return std::unexpected(xpath_unsupported("last() - " + number->text + not_whole(whole), start));
            auto back = checked_add(n, 1, "last() -");
            if (!back) return std::unexpected(at_offset(back.error(), start));
            return PredicateRead::at(Position::single(-*back));
        }
        // position(), the only other form its caller reads here.
        ++position_;
        if (auto parens = empty_arguments(); !parens) return std::unexpected(parens.error());
        const XpathToken* op = peek();
        if (!op || op->kind != XpathKind::Op)
            return std::unexpected(xpath_unsupported("position() other than compared with a number or last()", start));
        ++position_;
        if (at_call("last")) {
            ++position_;
            if (auto parens = empty_arguments(); !parens) return std::unexpected(parens.error());
            if (op->text != "=")
                return std::unexpected(xpath_unsupported("position() " + op->text + " last()", start));
            return PredicateRead::at(Position::single(-1));
        }
        const XpathToken* number = peek();
        if (!number || number->kind != XpathKind::Number)
            return std::unexpected(
                xpath_unsupported("position() " + op->text + " other than a number or last()", start));
        ++position_;
        if (op->text == "!=") {
            long long n = 0;
            if (Whole whole = read_whole(number->text, n); whole != Whole::Fits)
                return std::unexpected(
                    xpath_unsupported("position() != " + number->text + not_whole(whole), start));
            return PredicateRead{{}, Position::single(n), true};
        }
        auto compared = position_compared(op->text, number->text);
        if (!compared) return std::unexpected(at_offset(compared.error(), start));
        return PredicateRead::at(*compared);
    }

    Translated<PredicateRead> other_predicate(std::size_t bracket, std::size_t start) {
        // A position below 1 matches no node, where the query's own negative
        // position counts from the end.
        if (at(XpathKind::Minus) && at(XpathKind::Number, 1) && at(XpathKind::RBracket, 2)) {
            position_ += 2;
            return PredicateRead::of(truth(false));
        }
        // A number alone is a position, in parentheses too.
        if (at(XpathKind::LParen) && at(XpathKind::Number, 1) && at(XpathKind::RParen, 2) && at(XpathKind::RBracket, 3))
            return std::unexpected(
                xpath_unsupported("the position (" + tokens_[position_ + 1].text + ") in parentheses", start));
        if (at(XpathKind::Number) && at(XpathKind::RBracket, 1)) {
            const std::string& text = next_token()->text;
            if (text.find('.') != std::string::npos)
                return std::unexpected(xpath_unsupported("the non-integer position [" + text + "]", bracket));
            long long n = 0;
            if (read_whole(text, n) != Whole::Fits)
                return std::unexpected(xpath_unsupported("the position [" + text + "] (out of range)", bracket));
            return PredicateRead::at(Position::single(n));
        }
        auto condition = or_expr();
        if (!condition) return std::unexpected(condition.error());
        return PredicateRead::of(std::move(*condition));
    }

    // Its refusals carry no offset: the caller gives that of position().
    static Translated<Position> position_compared(const std::string& op, const std::string& number) {
        long long n = 0;
        if (Whole whole = read_whole(number, n); whole != Whole::Fits)
            return std::unexpected(TranslateError::unsupported("position() " + op + " " + number + not_whole(whole)));
        if (op == "=") return Position::single(n);
        if (op == "<") return Position::span(std::nullopt, n == 0 ? 0 : n - 1);
        if (op == "<=") return Position::span(std::nullopt, n);
        if (op == ">=") return Position::span(n, std::nullopt);
        if (op == ">") {
            auto after = checked_add(n, 1, "position() >");
            if (!after) return std::unexpected(after.error());
            return Position::span(*after, std::nullopt);
        }
        return std::unexpected(TranslateError::unsupported("position() " + op + " " + std::to_string(n)));
    }

    Translated<Condition> or_expr() { return joined("or", any_of, &XpathParser::and_expr); }
    Translated<Condition> and_expr() { return joined("and", all_of, &XpathParser::comparison); }

    // Parts read by `part`, separated by the name `word`, joined left to right by `join`.
    Translated<Condition> joined(std::string_view word, Condition (*join)(Condition, Condition),
                                 Translated<Condition> (XpathParser::*part)()) {
        auto left = (this->*part)();
        while (left && at_word(word)) {
            ++position_;
            auto right = (this->*part)();
            if (!right) return right;
            left = join(std::move(*left), std::move(*right));
        }
        return left;
    }

    Translated<Condition> comparison() {
        auto left = operand();
        if (!left) return std::unexpected(left.error());
        if (!at(XpathKind::Op)) return xpath_truth(*left);
        const std::string op = next_token()->text;
        auto right = operand();
        if (!right) return std::unexpected(right.error());
        return xpath_comparison(*left, op, *right);
    }

    Translated<XpathOperand> operand() {
        const std::size_t start = here();
        auto read = operand_body();
        if (read) read->offset = start;
        return read;
    }

    Translated<XpathOperand> operand_body() {
        const XpathToken* token = peek();
        if (!token) return relative_path();
        switch (token->kind) {
            case XpathKind::LParen: {
                if (auto deeper = enter_group(); !deeper) return std::unexpected(deeper.error());
                ++position_;
                auto inner = or_expr();
                if (!inner) return std::unexpected(inner.error());
                if (auto close = expect_token(XpathKind::RParen, "')' to close the group"); !close)
                    return std::unexpected(close.error());
                --depth_;
                return XpathOperand::boolean(std::move(*inner));
            }
            case XpathKind::Number: ++position_; return XpathOperand::of(XpathOperand::Kind::Number, token->text);
            case XpathKind::Minus:
                if (!at(XpathKind::Number, 1)) return relative_path();
                position_ += 2;
                return XpathOperand::of(XpathOperand::Kind::Number, "-" + tokens_[position_ - 1].text);
            case XpathKind::Str: ++position_; return XpathOperand::of(XpathOperand::Kind::String, token->text);
            case XpathKind::Name:
                if (!token->call || token->text == "text") return relative_path();
                if (token->text == "not") return not_call();
                if (token->text == "contains" || token->text == "starts-with") return string_test(token->text);
                return std::unexpected(
                    xpath_unsupported("the " + token->text + "() function in a predicate", token->offset));
            default: return relative_path();
        }
    }

    Translated<XpathOperand> not_call() {
        if (auto deeper = enter_group(); !deeper) return std::unexpected(deeper.error());
        ++position_;
        if (auto open = expect_token(XpathKind::LParen, "'(' after not"); !open) return std::unexpected(open.error());
        auto inner = or_expr();
        if (!inner) return std::unexpected(inner.error());
        if (auto close = expect_token(XpathKind::RParen, "')' to close not"); !close)
            return std::unexpected(close.error());
        --depth_;
        return XpathOperand::boolean(negation(std::move(*inner)));
    }

    // contains(A, "text") and starts-with(A, "text").
    Translated<XpathOperand> string_test(const std::string& name) {
        const std::size_t call = here();
        if (auto deeper = enter_group(); !deeper) return std::unexpected(deeper.error());
        ++position_;
        if (auto open = expect_token(XpathKind::LParen, "'(' after " + name); !open)
            return std::unexpected(open.error());
        auto subject = operand();
        if (!subject) return subject;
        if (auto comma = expect_token(XpathKind::Comma, "',' between " + name + " arguments"); !comma)
            return std::unexpected(comma.error());
        const XpathToken* needle = peek();
        if (!needle || needle->kind != XpathKind::Str)
            return std::unexpected(
                xpath_unsupported(name + "() with a second argument that is not a string literal", here()));
        ++position_;
        if (auto close = expect_token(XpathKind::RParen, "')' to close " + name); !close)
            return std::unexpected(close.error());
        --depth_;
        auto test = xpath_string_test(name, *subject, XpathOperand::of(XpathOperand::Kind::String, needle->text));
        if (!test) return std::unexpected(at_offset(test.error(), call));
        return XpathOperand::boolean(std::move(*test));
    }

    // A path relative to the node under test.
    Translated<XpathOperand> relative_path() {
        if (at_separator())
            return std::unexpected(xpath_unsupported(
                "an absolute location path inside a predicate (Tolvo predicate paths are relative to the candidate "
                "node)",
                here()));
        std::string separator = "/";
        XpathOperand nodes;
        if (at(XpathKind::Dot)) {
            ++position_;
            if (!at_separator()) return nodes;
            separator = next_token()->kind == XpathKind::Slash ? "/" : "//";
        }
        for (;;) {
            const XpathToken* token = peek();
            // The downward axes written out read as their abbreviations.
            if (token && token->kind == XpathKind::AxisName &&
                (token->text == "child" || token->text == "descendant" || token->text == "attribute")) {
                if (token->text == "descendant") separator = "//";
                if (token->text != "attribute") {
                    ++position_;
                    token = peek();
                    if (!token || !(token->kind == XpathKind::Star || token->kind == XpathKind::Name))
                        return std::unexpected(
                            xpath_syntax("bad " + tokens_[position_ - 1].text + ":: node test", here()));
                }
            }
            if (token && (token->kind == XpathKind::Star || (token->kind == XpathKind::Name && !token->call))) {
                ++position_;
                std::string step = separator + "*";
                if (token->kind == XpathKind::Name) {
                    auto name = element_name(token->text, token->offset);
                    if (!name) return std::unexpected(name.error());
                    step = separator + *name;
                }
                auto steps = steps_of(step);
                if (!steps) return std::unexpected(steps.error());
                for (PathItem& item : *steps) nodes.path.push_back(std::move(item));
                ++nodes.steps;
                if (!at_separator()) return nodes;
                separator = next_token()->kind == XpathKind::Slash ? "/" : "//";
                continue;
            }
            const bool value_step = token && (token->kind == XpathKind::At ||
                                              (token->kind == XpathKind::AxisName && token->text == "attribute") ||
                                              (token->kind == XpathKind::Name && token->call && token->text == "text"));
            // "//" before an attribute or text() reads the node and every descendant.
            if (value_step && separator == "//")
                return std::unexpected(
                    xpath_unsupported("'//' before an attribute or text() inside a predicate", last_offset()));
            if (token && (token->kind == XpathKind::At ||
                          (token->kind == XpathKind::AxisName && token->text == "attribute"))) {
                ++position_;
                const XpathToken* name = peek();
                if (!name || name->kind != XpathKind::Name || name->call)
                    return std::unexpected(xpath_syntax("expected an attribute name", here()));
                ++position_;
                auto written = attribute_name(name->text, name->offset);
                if (!written) return std::unexpected(written.error());
                nodes.attribute = *written;
                return nodes;
            }
            if (token && token->kind == XpathKind::Name && token->call && token->text == "text") {
                ++position_;
                if (auto parens = empty_arguments(); !parens) return std::unexpected(parens.error());
                nodes.text_node = true;
                out_.add_note(text_note);
                return nodes;
            }
            if (token && token->kind == XpathKind::AxisName)
                return std::unexpected(xpath_unsupported("the " + token->text +
                                                       ":: axis inside a predicate (Tolvo predicate paths descend "
                                                       "from the candidate node)",
                                                   token->offset));
            if (token && token->kind == XpathKind::DotDot)
                return std::unexpected(xpath_unsupported(
                    "'..' (the parent) inside a predicate (Tolvo predicate paths descend from the candidate node)",
                    token->offset));
            return std::unexpected(xpath_syntax(
                "expected a predicate operand, found " + (token ? token->display() : std::string("end")), here()));
        }
    }

    std::vector<XpathToken> tokens_;
    std::size_t end_ = 0;  // the expression's length in characters
    std::size_t position_ = 0;
    std::size_t depth_ = 0;
    bool named_ = false;  // an element name was written
    Translation out_;
};

}  // namespace

Translated<Translation> translate_xpath(std::string_view source) {
    auto tokens = tokenize_xpath(source);
    if (!tokens) return std::unexpected(tokens.error());
    return XpathParser(std::move(*tokens), source_chars(source).size()).run();
}

}  // namespace tolvo
