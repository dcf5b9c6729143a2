// The inline parser of one card line: a stack of open tags over a buffer of
// pending text. Tags close innermost first, also when a closing tag names
// an outer one or the line ends with tags still open.
#include "libs/vemra/import/dsl/markup.h"

#include <optional>

#include "core/text/white_space.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra::dsl {
namespace {

// Open tags beyond this depth are read as plain text's neighbours: their
// content stays, they make no span, so a hostile line cannot nest the
// document past what the canonicaliser accepts.
constexpr std::size_t kMaxOpenTags = 32;

struct TagFrame {
    std::string name;
    std::vector<EndoNode> children;
    std::optional<std::string> parameter;
};

EndoNode markup_text_node(std::string text) { return EndoNode{endo::Text{std::move(text)}}; }

// The nodes that replace a closed tag; `media` receives the files of "[s]".
std::vector<EndoNode> close_dsl_tag(const DslContext& context, TagFrame frame, std::vector<std::string>& media) {
    static constexpr std::pair<std::string_view, std::string_view> kSpans[] = {
        {"b", "*"}, {"i", "/"}, {"p", "["}, {"t", "=%"}, {"ex", "~"}, {"url", "><"}};
    std::vector<EndoNode> out;
    for (const auto& [name, sim] : kSpans) {
        if (frame.name == name) {
            out.push_back(dsl_span(sim, std::move(frame.children)));
            return out;
        }
    }
    if (frame.name == "trn") {
        out.push_back(dsl_span("=>", std::move(frame.children), {std::string(context.contents_code)}));
    } else if (frame.name == "lang") {
        std::string code;
        if (frame.parameter) {
            const std::size_t eq = frame.parameter->find('=');
            if (eq != std::string::npos) code = dsl_language_code(std::string_view(*frame.parameter).substr(eq + 1));
        }
        if (code.empty()) return std::move(frame.children);
        out.push_back(dsl_span("=>", std::move(frame.children), {std::move(code)}));
    } else if (frame.name == "ref") {
        out.push_back(dsl_ref_node(context.refs, dsl_plain_text(frame.children)));
    } else if (frame.name == "'") {
        out.push_back(markup_text_node(dsl_plain_text(frame.children) + "\u0301"));
    } else if (frame.name == "*") {
        out.push_back(EndoNode{endo::Diaphane{std::move(frame.children), {"secondary"}, std::nullopt}});
    } else if (frame.name == "s") {
        std::string file = dsl_plain_text(frame.children);
        if (!file.empty()) media.push_back(std::move(file));
    } else {
        return std::move(frame.children);
    }
    return out;
}

class LineParser {
public:
    // `nested`: the line is the text of a reference, whose plain text is all
    // that is used, so a reference inside it is passed over (it would add no
    // text) instead of being parsed again.
    LineParser(const DslContext& context, bool nested) : context_(context), nested_(nested) {
        stack_.emplace_back();
    }

    ParsedDslLine parse(std::string_view line) {
        const std::u32string chars = code_points(line);
        std::size_t i = 0;
        while (i < chars.size()) i = step(chars, i);
        flush();
        while (stack_.size() > 1) pop_into_parent();
        trim_run_ends(stack_.front().children);
        return ParsedDslLine{std::move(stack_.front().children), std::move(media_), margin_};
    }

private:
    std::size_t step(const std::u32string& chars, std::size_t i) {
        const char32_t c = chars[i];
        if (c == U'<' && i + 1 < chars.size() && chars[i + 1] == U'<') return reference(chars, i + 2);
        if (c == U'[') {
            const std::size_t close = chars.find(U']', i + 1);
            if (close != std::u32string::npos) {
                tag(utf8_text(std::u32string_view(chars).substr(i + 1, close - i - 1)));
                return close + 1;
            }
        } else if (c == U'\\') {
            append_utf8(pending_, i + 1 < chars.size() ? chars[i + 1] : c);
            return i + 2;
        } else if (c == U'~') {
            pending_ += context_.headword;
            return i + 1;
        }
        append_utf8(pending_, c);
        return i + 1;
    }

    std::size_t reference(const std::u32string& chars, std::size_t start) {
        std::size_t end = start;
        while (end < chars.size() && !(chars[end] == U'>' && end + 1 < chars.size() && chars[end + 1] == U'>')) ++end;
        flush();
        if (!nested_) {
            const std::string text = utf8_text(std::u32string_view(chars).substr(start, end - start));
            ParsedDslLine inner = LineParser(context_, true).parse(text);
            stack_.back().children.push_back(dsl_ref_node(context_.refs, dsl_plain_text(inner.nodes)));
        }
        return end < chars.size() ? end + 2 : end;
    }

    void tag(std::string_view text) {
        if (text.starts_with('/')) {
            flush();
            close_named(trim_white_space(text.substr(1)));
            return;
        }
        std::size_t split = 0;
        while (split < text.size() && white_space_prefix(text.substr(split)) == 0) {
            next_code_point(text, split);
        }
        const std::string_view name = trim_white_space(text.substr(0, split));
        if (name.size() == 2 && name[0] == 'm' && name[1] >= '0' && name[1] <= '9') {
            margin_ = static_cast<std::uint8_t>(name[1] - '0');
            return;
        }
        if (stack_.size() > kMaxOpenTags) return;
        flush();
        TagFrame frame{std::string(name), {}, std::nullopt};
        if (split < text.size()) frame.parameter = std::string(trim_white_space(text.substr(split)));
        stack_.push_back(std::move(frame));
    }

    void close_named(std::string_view name) {
        if (name.empty()) return;
        for (std::size_t k = stack_.size(); k-- > 1;) {
            if (stack_[k].name != name) continue;
            while (stack_.size() > k) pop_into_parent();
            return;
        }
    }

    void pop_into_parent() {
        TagFrame frame = std::move(stack_.back());
        stack_.pop_back();
        for (EndoNode& node : close_dsl_tag(context_, std::move(frame), media_)) {
            stack_.back().children.push_back(std::move(node));
        }
    }

    void flush() {
        if (pending_.empty()) return;
        stack_.back().children.push_back(markup_text_node(std::move(pending_)));
        pending_.clear();
    }

    const DslContext& context_;
    bool nested_;
    std::vector<TagFrame> stack_;
    std::string pending_;
    std::vector<std::string> media_;
    std::uint8_t margin_ = 0;
};

}  // namespace

EndoNode dsl_span(std::string_view sim, std::vector<EndoNode> children, Genoses genoses) {
    return EndoNode{endo::SimSpan{std::string(sim), std::move(children), std::move(genoses), std::nullopt, 1}};
}

ParsedDslLine parse_dsl_inline(const DslContext& context, std::string_view line) {
    return LineParser(context, false).parse(line);
}

EndoNode dsl_ref_node(const DslRefs& refs, std::string_view text) {
    const std::string words = join_words(text);
    std::optional<std::string> onym;
    for (const std::string& key : dsl_lookup_keys(words)) {
        if (auto found = refs.find(key); found != refs.end()) {
            onym = found->second;
            break;
        }
    }
    if (!onym) onym = dsl_autonym(words, TaxisSlot::absent());
    return EndoNode{endo::Monosim{">", std::move(*onym), {}, std::nullopt}};
}

}  // namespace tolvo::vemra::dsl
