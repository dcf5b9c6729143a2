#include "text/annotation/layer.h"

#include <string>

#include "core/text/ascii_case.h"
#include "text/model/text_node_id.h"

namespace tolvo {
namespace {

std::optional<std::uint32_t> annotated_token_index(std::uint64_t node) {
    if (!text_id::is_annotated(node)) return std::nullopt;
    return static_cast<std::uint32_t>(text_id::annotated_index(node));
}

}  // namespace

std::uint64_t AnnotationLayer::push_annotated_token(std::uint32_t sentence, AnnotatedToken token) {
    const auto index = static_cast<std::uint32_t>(annotated_tokens.size());
    annotated_tokens.push_back(std::move(token));
    sentence_tokens[sentence].push_back(index);
    return text_id::annotated(index);
}

AnnotatedToken AnnotationLayer::plain_token(std::string_view form, std::uint32_t word_number,
                                            std::uint32_t sentence_number, std::uint32_t offset, std::uint32_t block,
                                            std::uint32_t sentence) {
    AnnotatedToken t;
    t.form = names.intern(form);
    t.token_class = token_class(form);
    t.id_text = names.intern(std::to_string(word_number));
    t.word_number = word_number;
    t.sentence_number = sentence_number;
    t.offset = offset;
    t.block = block;
    t.sentence = sentence;
    return t;
}

std::optional<std::string_view> AnnotationLayer::token_attr(std::uint32_t token, std::string_view key) const {
    const auto& attrs = annotated_tokens.at(token).attrs;
    for (const auto& [k, v] : attrs)
        if (names.text(k) == key) return std::string_view(names.text(v));
    for (const auto& [k, v] : attrs)
        if (ascii_equal_ignoring_case(names.text(k), key)) return std::string_view(names.text(v));
    return std::nullopt;
}

std::string AnnotationLayer::mention_text(std::span<const std::uint64_t> nodes) const {
    std::string out;
    std::optional<std::uint32_t> previous;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::optional<std::uint32_t> token = annotated_token_index(nodes[i]);
        if (token && *token < annotated_tokens.size()) {
            if (previous && token_attr(*previous, "SpaceAfter") != std::optional<std::string_view>("No")) out += ' ';
            out += token_form(*token);
            previous = token;
        } else {
            previous.reset();
        }
    }
    return out;
}

std::span<const std::uint32_t> AnnotationLayer::tokens_of_sentence(std::uint32_t sentence) const {
    const auto found = sentence_tokens.find(sentence);
    if (found == sentence_tokens.end()) return {};
    return found->second;
}

void AnnotationLayer::rebuild_mentions(std::optional<std::string_view> spec) {
    entity_mentions.clear();
    for (AnnotatedToken& t : annotated_tokens) t.mentions.clear();
    rebuild_named_entities();
    rebuild_coreference(spec);
    for (std::size_t k = 0; k < entity_mentions.size(); ++k)
        for (const std::uint64_t node : entity_mentions[k].tokens)
            if (const auto index = annotated_token_index(node))
                annotated_tokens[*index].mentions.push_back(static_cast<std::uint32_t>(k + 1));
}

void AnnotationLayer::rebuild_named_entities() {
    struct Open {
        std::optional<std::string> type;
        std::uint32_t sentence_number;
        std::size_t position;
    };
    std::optional<Open> open;
    for (std::size_t i = 0; i < annotated_tokens.size(); ++i) {
        const auto index = static_cast<std::uint32_t>(i);
        const std::optional<std::string_view> tag = token_attr(index, "ner");
        if (!tag) {
            open.reset();
            continue;
        }
        const std::size_t dash = tag->find('-');
        const std::string_view prefix = tag->substr(0, dash);
        std::optional<std::string> type;
        if (dash != std::string_view::npos) type = std::string(tag->substr(dash + 1));
        if (prefix != "B" && prefix != "I" && prefix != "E" && prefix != "S") {
            open.reset();
            continue;
        }
        const std::uint32_t sentence_number = annotated_tokens[i].sentence_number;
        const bool continues = (prefix == "I" || prefix == "E") && open && open->type == type &&
                               open->sentence_number == sentence_number;
        std::size_t position;
        if (continues) {
            position = open->position;
            entity_mentions[position].tokens.push_back(text_id::annotated(index));
        } else {
            position = entity_mentions.size();
            entity_mentions.push_back(EntityMention{{text_id::annotated(index)}, type, std::nullopt});
        }
        if (prefix == "B" || prefix == "I")
            open = Open{type, sentence_number, position};
        else
            open.reset();
    }
}

namespace {

std::vector<std::string_view> split_on(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(sep, start);
        out.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

// Items of one piece: each starts at a "(" and ends after a ")"; text before
// a "(" that is not yet an item is one.
std::vector<std::string_view> bracket_items(std::string_view piece) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == '(' && i > start) {
            items.push_back(piece.substr(start, i - start));
            start = i;
        } else if (piece[i] == ')') {
            items.push_back(piece.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < piece.size()) items.push_back(piece.substr(start));
    return items;
}

std::string_view before_bracket(std::string_view id) { return id.substr(0, id.find('[')); }

}  // namespace

void AnnotationLayer::rebuild_coreference(std::optional<std::string_view> spec) {
    const std::vector<std::string_view> columns = split_on(spec ? *spec : "eid-etype-head-other", '-');
    std::size_t type_column = 0;  // 0: none (the first column is never the type)
    for (std::size_t c = 1; c < columns.size(); ++c)
        if (columns[c] == "etype") {
            type_column = c;
            break;
        }
    struct OpenEntry {
        std::string eid;
        std::size_t position;
    };
    std::vector<OpenEntry> stack;
    for (std::size_t i = 0; i < annotated_tokens.size(); ++i) {
        const auto index = static_cast<std::uint32_t>(i);
        const std::uint64_t node = text_id::annotated(index);
        std::vector<std::string> closings;
        if (const std::optional<std::string_view> value = token_attr(index, "Entity")) {
            for (std::string_view piece : split_on(*value, '|')) {
                for (std::string_view item : bracket_items(piece)) {
                    const bool opens = item.front() == '(';
                    const bool closes = item.back() == ')';
                    std::string_view inner = item;
                    while (!inner.empty() && inner.front() == '(') inner.remove_prefix(1);
                    while (!inner.empty() && inner.back() == ')') inner.remove_suffix(1);
                    if (opens) {
                        std::vector<std::string_view> parts;
                        std::size_t start = 0;
                        while (parts.size() + 1 < columns.size()) {
                            const std::size_t dash = inner.find('-', start);
                            if (dash == std::string_view::npos) break;
                            parts.push_back(inner.substr(start, dash - start));
                            start = dash + 1;
                        }
                        parts.push_back(inner.substr(start));
                        std::string eid(before_bracket(parts[0]));
                        std::optional<std::string> type;
                        if (type_column && type_column < parts.size() && !parts[type_column].empty())
                            type = std::string(parts[type_column]);
                        entity_mentions.push_back(EntityMention{{node}, std::move(type), eid});
                        if (!closes) stack.push_back(OpenEntry{std::move(eid), entity_mentions.size() - 1});
                    } else if (closes) {
                        closings.emplace_back(before_bracket(inner));
                    }
                }
            }
        }
        for (const OpenEntry& e : stack) {
            auto& tokens = entity_mentions[e.position].tokens;
            if (tokens.empty() || tokens.back() != node) tokens.push_back(node);
        }
        for (const std::string& closing : closings) {
            for (std::size_t k = stack.size(); k-- > 0;) {
                if (stack[k].eid == closing) {
                    stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(k));
                    break;
                }
            }
        }
    }
}

}  // namespace tolvo
