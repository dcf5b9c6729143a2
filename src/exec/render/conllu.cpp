#include "exec/render/conllu.h"

#include <optional>
#include <unordered_map>
#include <utility>

#include "exec/render/text.h"

namespace tolvo {
namespace {

std::optional<std::int64_t> sentence_number(const Adapter& adapter, NodeId token) {
  std::optional<Value> v = adapter.metadata(token, "sentence");
  if (!v || !v->is_int()) return std::nullopt;
  return v->as_int();
}

std::optional<std::string> multiword_range(const Adapter& adapter, NodeId token) {
  std::optional<Value> v = adapter.metadata(token, "mwt");
  if (!v || !v->is_text()) return std::nullopt;
  return v->as_text();
}

std::string column(const Adapter& adapter, NodeId token, std::string_view name) {
  return text_property(adapter, token, name).value_or("_");
}

// One sentence group: its tokens, and their positions (from 1) once a head needs them.
class SentenceGroup {
 public:
  explicit SentenceGroup(std::vector<NodeId> tokens) : tokens_(std::move(tokens)) {}
  const std::vector<NodeId>& tokens() const { return tokens_; }

  // The node's position in the group counted from 1; 1 for a node outside it.
  std::size_t position_of(NodeId node) {
    if (positions_.empty())
      for (std::size_t i = tokens_.size(); i-- > 0;) positions_[tokens_[i]] = i + 1;
    auto it = positions_.find(node);
    return it == positions_.end() ? 1 : it->second;
  }

 private:
  std::vector<NodeId> tokens_;
  std::unordered_map<NodeId, std::size_t> positions_;
};

std::string head_column(const Adapter& adapter, NodeId token, const std::string& deprel, SentenceGroup& group) {
  for (const Link& link : adapter.links(token)) {
    if (link.label != "head") continue;
    if (std::optional<std::string> id = text_property(adapter, link.node, "id")) return *id;
    return std::to_string(group.position_of(link.node));
  }
  return deprel == "_" ? "_" : "0";
}

void write_group(const Adapter& adapter, SentenceGroup& group, std::string& out) {
  const std::vector<NodeId>& tokens = group.tokens();
  if (!out.empty()) out += '\n';
  if (std::optional<NodeId> parent = adapter.parent(tokens.front()); parent && adapter.name(*parent) == "sentence")
    if (std::optional<std::string> id = text_property(adapter, *parent, "id")) out += "# sent_id = " + *id + "\n";
  if (std::optional<std::string> text = text_property(adapter, tokens.front(), "sentence"))
    out += "# text = " + *text + "\n";
  std::optional<std::string> last_range;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const NodeId token = tokens[i];
    if (std::optional<std::string> range = multiword_range(adapter, token)) {
      if (range != last_range) {
        out += *range + "\t" + text_property(adapter, token, "mwt").value_or("");
        for (int k = 0; k < 8; ++k) out += "\t_";
        out += '\n';
        last_range = std::move(range);
      }
    } else {
      last_range.reset();
    }
    const std::string deprel = column(adapter, token, "deprel");
    out += text_property(adapter, token, "id").value_or(std::to_string(i + 1));
    out += '\t' + node_text(adapter, token);
    for (const char* name : {"lemma", "upos", "xpos", "feats"}) out += '\t' + column(adapter, token, name);
    out += '\t' + head_column(adapter, token, deprel, group);
    out += '\t' + deprel;
    out += '\t' + column(adapter, token, "deps");
    out += '\t' + column(adapter, token, "misc");
    out += '\n';
  }
}

}  // namespace

void collect_tokens(const Adapter& adapter, NodeId node, std::vector<NodeId>& tokens) {
  // An explicit stack of (node, depth), children pushed in reverse to keep document order.
  std::vector<std::pair<NodeId, unsigned>> stack{{node, 0}};
  while (!stack.empty()) {
    const auto [at, depth] = stack.back();
    stack.pop_back();
    if (adapter.name(at) == "token") {
      tokens.push_back(at);
      continue;
    }
    if (depth > kConlluMaxDepth) continue;
    const std::vector<NodeId> children = adapter.children(at);
    for (std::size_t i = children.size(); i-- > 0;) stack.emplace_back(children[i], depth + 1);
  }
}

std::string conllu_text(const Adapter& adapter, const std::vector<NodeId>& nodes) {
  std::vector<NodeId> tokens;
  for (NodeId node : nodes) collect_tokens(adapter, node, tokens);
  std::vector<std::optional<std::int64_t>> keys;
  keys.reserve(tokens.size());
  for (NodeId token : tokens) keys.push_back(sentence_number(adapter, token));
  std::string out;
  std::size_t start = 0;
  while (start < tokens.size()) {
    // A group takes the following tokens of the same number, or, unnumbered, the following
    // unnumbered ones.
    std::size_t end = start + 1;
    while (end < tokens.size() && keys[end] == keys[start]) ++end;
    SentenceGroup group(std::vector<NodeId>(tokens.begin() + static_cast<std::ptrdiff_t>(start),
                                            tokens.begin() + static_cast<std::ptrdiff_t>(end)));
    write_group(adapter, group, out);
    start = end;
  }
  return out;
}

}  // namespace tolvo
