#include "code/model/code_model.h"

#include <algorithm>

#include "core/syntax/token.h"
#include "core/target/path_parts.h"
#include "core/text/ascii_case.h"

namespace tolvo {

namespace {

constexpr std::string_view kReadings = " (rs, py, js, mjs, cjs, jsx, c, h)";

// Lines ended by a line feed or the end; a final line feed begins none.
std::uint64_t line_count(std::string_view text) {
    if (text.empty()) return 0;
    const auto feeds = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    return text.back() == '\n' ? feeds : feeds + 1;
}

std::optional<Value> text_value(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return Value::make_text(*text);
}

}  // namespace

std::string CodeError::text() const {
    switch (kind) {
        case Kind::UnknownExtension:
            return "code: the code model has no reading for extension " + debug_quote_text(detail) +
                   std::string(kReadings);
        case Kind::TreeSitter: return tree_sitter.text();
        case Kind::Io:
        case Kind::Decode: break;
    }
    return "code: " + detail;
}

std::expected<CodeModel, CodeError> CodeModel::open(const std::string& path, const DecodeOptions& options,
                                                    FileBytesReader read) {
    const std::string extension = lower_extension(path).value_or("");
    std::expected<std::string, std::string> bytes = read(path);
    if (!bytes) return std::unexpected(CodeError{CodeError::Kind::Io, std::move(bytes.error()), {}});
    const std::string shown = decode_with_encoding(path, utf8_encoding(), EncodingChoice::Default).text;
    std::expected<DecodedSource, SourceDecodeError> decoded = decode_source_text(options, shown, *bytes);
    if (!decoded)
        return std::unexpected(CodeError{CodeError::Kind::Decode, shown + ": " + decoded.error().message(), {}});
    return build_code_model(decoded->text, extension);
}

std::expected<CodeModel, CodeError> build_code_model(std::string_view text, std::string_view extension) {
    const std::string lowered = ascii_lower(extension);
    const std::optional<CodeLanguage> language = language_for_extension(lowered);
    if (!language) return std::unexpected(CodeError{CodeError::Kind::UnknownExtension, lowered, {}});
    std::expected<TreeSitterAdapter, TreeSitterError> tree = parse_source_cached(text, lowered);
    if (!tree) return std::unexpected(CodeError{CodeError::Kind::TreeSitter, {}, std::move(tree.error())});
    std::vector<LoweredNode> list = lower(*tree, *language);
    return CodeModel::from_lowered(std::string(text), *language, std::move(list));
}

CodeModel CodeModel::from_lowered(std::string text, CodeLanguage language, std::vector<LoweredNode> lowered) {
    CodeModel model;
    model.language_ = language;
    CodeNode root;
    root.end_byte = text.size();
    root.end_line = std::max<std::uint64_t>(line_count(text), 1);
    model.text_ = std::move(text);
    model.nodes_.reserve(lowered.size() + 1);
    model.nodes_.push_back(std::move(root));
    for (LoweredNode& entry : lowered) {
        CodeNode node;
        node.parent = entry.parent ? *entry.parent + 1 : 0;
        node.arity = entry.reading.arity;
        node.kind = std::move(entry.kind);
        node.name = std::move(entry.reading.name);
        node.signature = std::move(entry.reading.signature);
        node.doc = std::move(entry.reading.doc);
        node.callee = std::move(entry.reading.callee);
        node.construct = entry.reading.construct;
        node.traits = entry.reading.traits;
        node.start_byte = entry.start_byte;
        node.end_byte = entry.end_byte;
        node.start_line = entry.start_line;
        node.end_line = entry.end_line;
        const NodeId id = model.nodes_.size();
        model.nodes_.push_back(std::move(node));
        model.nodes_[*model.nodes_.back().parent].children.push_back(id);
    }
    for (NodeId id = 0; id < model.nodes_.size(); ++id) {
        const CodeNode& node = model.nodes_[id];
        if (model.is_definition(node)) model.defs_by_name_[*node.name].push_back(id);
        if (node.callee)
            if (std::optional<std::string_view> key = callee_key(*node.callee))
                model.calls_by_name_[std::string(*key)].push_back(id);
    }
    std::erase_if(model.calls_by_name_, [&](const auto& entry) { return !model.defs_by_name_.contains(entry.first); });
    return model;
}

bool CodeModel::is_definition(const CodeNode& node) const {
    return node.name && (node.construct == "type" || node.construct == "function");
}

std::string_view CodeModel::label(NodeId node) const {
    const CodeNode& n = nodes_[node];
    return n.name ? std::string_view(*n.name) : n.construct;
}

std::string CodeModel::locator(NodeId node) const {
    std::vector<std::string> segments;
    for (NodeId at = node; nodes_[at].parent; at = *nodes_[at].parent) {
        const std::string_view own = label(at);
        std::size_t same = 0;
        std::size_t position = 0;
        for (NodeId sibling : nodes_[*nodes_[at].parent].children) {
            if (label(sibling) != own) continue;
            ++same;
            if (sibling == at) position = same;
        }
        std::string segment(own);
        if (same > 1) segment += "[" + std::to_string(position) + "]";
        segments.push_back(std::move(segment));
    }
    std::string out;
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) out += "/" + *it;
    return out.empty() ? "/" : out;
}

std::vector<NodeId> CodeModel::children(NodeId node) const { return nodes_[node].children; }

std::optional<std::string> CodeModel::name(NodeId node) const {
    if (node == 0) return std::nullopt;
    return std::string(label(node));
}

std::optional<NodeId> CodeModel::parent(NodeId node) const { return nodes_[node].parent; }

std::vector<std::string> CodeModel::traits(NodeId node) const {
    return std::vector<std::string>(nodes_[node].traits.begin(), nodes_[node].traits.end());
}

std::optional<Value> CodeModel::property(NodeId node, std::string_view key) const {
    const CodeNode& n = nodes_[node];
    if (key == "doc") return text_value(n.doc);
    if (key == "callee") return text_value(n.callee);
    if (key == "signature") return text_value(n.signature);
    return std::nullopt;
}

std::optional<Value> CodeModel::default_value(NodeId node) const {
    const CodeNode& n = nodes_[node];
    const std::size_t start = std::min<std::size_t>(n.start_byte, text_.size());
    const std::size_t end = std::min<std::size_t>(n.end_byte, text_.size());
    return Value::make_text(std::string_view(text_).substr(start, end > start ? end - start : 0));
}

std::optional<Value> CodeModel::metadata(NodeId node, std::string_view key) const {
    const CodeNode& n = nodes_[node];
    if (key == "kind") return n.kind.empty() ? std::nullopt : std::optional<Value>(Value::make_text(n.kind));
    if (key == "construct")
        return n.construct.empty() ? std::nullopt : std::optional<Value>(Value::make_text(n.construct));
    if (key == "start-line") return Value::make_int(static_cast<std::int64_t>(n.start_line));
    if (key == "end-line") return Value::make_int(static_cast<std::int64_t>(n.end_line));
    if (key == "lang") return Value::make_text(language_name(language_));
    if (key == "n-children") return Value::make_int(static_cast<std::int64_t>(n.children.size()));
    if (key == "n-params") {
        if (!n.arity) return std::nullopt;
        return Value::make_int(static_cast<std::int64_t>(*n.arity));
    }
    return std::nullopt;
}

std::vector<std::string_view> CodeModel::property_metadata_keys(NodeId) const {
    return {"kind", "construct", "start-line", "end-line", "lang", "n-children", "n-params"};
}

std::vector<Link> CodeModel::links(NodeId node) const {
    const CodeNode& n = nodes_[node];
    if (!n.callee) return {};
    const std::optional<std::string_view> key = callee_key(*n.callee);
    if (!key) return {};
    const auto found = defs_by_name_.find(std::string(*key));
    if (found == defs_by_name_.end()) return {};
    std::vector<NodeId> chosen;
    if (const std::optional<std::string_view> receiver = callee_receiver(*n.callee)) {
        for (NodeId candidate : found->second) {
            const CodeNode& up = nodes_[*nodes_[candidate].parent];
            if (up.name && *up.name == *receiver) chosen.push_back(candidate);
        }
    }
    if (chosen.empty()) chosen = found->second;
    std::vector<Link> out;
    for (NodeId id : chosen) out.push_back(Link{"definition", id});
    return out;
}

std::vector<Link> CodeModel::backlinks(NodeId node) const {
    const CodeNode& n = nodes_[node];
    if (!is_definition(n)) return {};
    const auto found = calls_by_name_.find(*n.name);
    if (found == calls_by_name_.end()) return {};
    std::vector<Link> out;
    for (NodeId id : found->second) out.push_back(Link{"definition", id});
    return out;
}

bool CodeModel::contains(NodeId node) const { return node < nodes_.size(); }

}  // namespace tolvo
