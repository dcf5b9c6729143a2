#include "exec/render/text.h"

#include <algorithm>

#include "core/encoding/decoders.h"
#include "core/value/text.h"
#include "exec/render/conllu.h"
#include "exec/render/table.h"

namespace tolvo {
namespace {

using encoding_detail::trim_end_white_space;

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::optional<std::int64_t> int_metadata(const Adapter& adapter, NodeId node, std::string_view key) {
  std::optional<Value> v = adapter.metadata(node, key);
  if (!v || !v->is_int()) return std::nullopt;
  return v->as_int();
}

std::optional<std::int64_t> int_property(const Adapter& adapter, NodeId node, std::string_view name) {
  std::optional<Value> v = adapter.property(node, name);
  if (!v || !v->is_int()) return std::nullopt;
  return v->as_int();
}

std::string join(const KoineBlocks& blocks, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i) out += separator;
    out += blocks[i];
  }
  return out;
}

void append(KoineBlocks& to, KoineBlocks more) {
  for (std::string& block : more) to.push_back(std::move(block));
}

// One or more ASCII digits followed by ". ".
bool starts_numbered_line(std::string_view block) {
  std::size_t i = 0;
  while (i < block.size() && block[i] >= '0' && block[i] <= '9') ++i;
  return i > 0 && block.substr(i, 2) == ". ";
}

KoineBlocks section_blocks(KoineWriter& w, NodeId node, unsigned level, unsigned depth) {
  const std::string title = text_property(w.adapter, node, "lemma").value_or("");
  std::uint64_t n = level;
  if (std::optional<std::int64_t> meta = int_metadata(w.adapter, node, "level"))
    n = *meta < 1 ? 1 : static_cast<std::uint64_t>(*meta);
  n = std::min<std::uint64_t>(n, 6);
  const unsigned heading = static_cast<unsigned>(n);
  KoineBlocks blocks;
  switch (w.kind) {
    case RenderKind::Markdown: blocks.push_back(std::string(heading, '#') + " " + title); break;
    case RenderKind::Html: {
      const std::string tag = std::to_string(heading);
      blocks.push_back("<h" + tag + ">" + koine_escape(title) + "</h" + tag + ">");
      break;
    }
    case RenderKind::Vemra:
      ++w.section_depth;
      blocks.push_back("@" + std::string(w.section_depth, '#') + " " + title);
      break;
    default: blocks.push_back(title);
  }
  append(blocks, koine_child_blocks(w, node, heading + 1, depth));
  if (w.kind == RenderKind::Vemra) {
    blocks.push_back(std::string(w.section_depth, '#') + "@");
    --w.section_depth;
  }
  return blocks;
}

std::string quotation(KoineWriter& w, NodeId node, unsigned depth) {
  KoineBlocks blocks;
  const std::string own = own_text(w.adapter, node);
  if (!own.empty()) blocks.push_back(w.kind == RenderKind::Html ? koine_escape(own) : own);
  append(blocks, koine_child_blocks(w, node, 1, depth + 1));
  const std::optional<std::string> attribution = text_property(w.adapter, node, "hypograph");
  switch (w.kind) {
    case RenderKind::Html: {
      std::string out = "<blockquote>\n";
      for (const std::string& block : blocks) out += block + "\n";
      if (attribution) out += "<footer>" + koine_escape(*attribution) + "</footer>\n";
      return out + "</blockquote>";
    }
    case RenderKind::Vemra: {
      const std::string joined = join(blocks, "\n\n");
      if (!attribution) return "@\"\n" + joined + "\n\"@";
      return "@\"/\n" + joined + "\n/\"@ " + *attribution;
    }
    case RenderKind::Markdown: {
      std::string joined = join(blocks, "\n\n");
      if (attribution) {
        if (!joined.empty()) joined += "\n\n";
        joined += koine_attribution(*attribution);
      }
      return prefix_lines(joined, "> ", "> ");
    }
    default: {
      std::string joined = join(blocks, "\n\n");
      if (attribution) {
        if (!joined.empty()) joined += "\n";
        joined += koine_attribution(*attribution);
      }
      return joined;
    }
  }
}

std::string item_body(KoineWriter& w, NodeId item, unsigned depth) {
  return koine_join_blocks(koine_item_blocks(w, item, depth + 1));
}

std::string vemra_definition_list(KoineWriter& w, const std::vector<NodeId>& items,
                                  const std::vector<std::string>& lemmas, unsigned depth) {
  std::string out = "@::;";
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string body = item_body(w, items[i], depth);
    const std::string lead = lemmas[i] + ": ";
    if (starts_with(body, lead)) body.erase(0, lead.size());
    if (body.empty()) body = "\u2014";
    out += "\n@:: " + lemmas[i] + "\n@;\n" + body + "\n;@\n::@";
  }
  return out + "\n;::@";
}

}  // namespace

std::string koine_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string koine_paragraph(RenderKind kind, std::string_view text) {
  if (kind == RenderKind::Html) return "<p>" + koine_escape(text) + "</p>";
  return std::string(text);
}

std::string koine_attribution(std::string_view text) {
  if (starts_with(text, "\u2014") || starts_with(text, "\u2013") || starts_with(text, "-")) return std::string(text);
  return "\u2014 " + std::string(text);
}

std::string koine_join_blocks(const KoineBlocks& blocks) {
  std::string out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i) out += starts_with(blocks[i], "- ") || starts_numbered_line(blocks[i]) ? "\n" : "\n\n";
    out += blocks[i];
  }
  return out;
}

std::string prefix_lines(std::string_view text, std::string_view first, std::string_view other) {
  if (text.empty()) return std::string(trim_end_white_space(first));
  std::string out;
  std::size_t start = 0;
  bool first_line = true;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!first_line) out += '\n';
    std::string prefixed = std::string(first_line ? first : other);
    prefixed += line;
    out += trim_end_white_space(prefixed);
    first_line = false;
    start = next;
  }
  return out;
}

std::string node_text(const Adapter& adapter, NodeId node) {
  std::optional<Value> value = adapter.default_value(node);
  if (!value) return {};
  if (const std::string* text = value->if_text()) return *text;
  return value_display(*value);
}

std::optional<std::string> text_property(const Adapter& adapter, NodeId node, std::string_view name) {
  std::optional<Value> v = adapter.property(node, name);
  if (!v) return std::nullopt;
  const std::string* text = v->if_text();
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

std::string own_text(const Adapter& adapter, NodeId node) {
  std::string text = node_text(adapter, node);
  const std::optional<std::string> name = adapter.name(node);
  const bool item = name && (*name == "ordered-item" || *name == "unordered-item");
  if (!item)
    if (std::optional<std::string> lemma = text_property(adapter, node, "lemma"); lemma && starts_with(text, *lemma)) {
      text.erase(0, lemma->size());
      if (starts_with(text, "\n")) text.erase(0, 1);
    }
  std::string suffix;
  auto add = [&suffix](const std::string& part) {
    if (!suffix.empty()) suffix += '\n';
    suffix += part;
  };
  for (NodeId child : adapter.children(node))
    if (std::string t = node_text(adapter, child); !t.empty()) add(t);
  if (std::optional<std::string> hypograph = text_property(adapter, node, "hypograph")) add(*hypograph);
  if (!suffix.empty() && ends_with(text, suffix)) {
    text.erase(text.size() - suffix.size());
    if (ends_with(text, "\n")) text.pop_back();
  }
  text.erase(trim_end_white_space(text).size());
  return text;
}

KoineBlocks koine_blocks(KoineWriter& w, NodeId node, unsigned level, unsigned depth) {
  if (depth > kKoineMaxDepth) {
    std::string text = node_text(w.adapter, node);
    if (text.empty()) return {};
    return {koine_paragraph(w.kind, text)};
  }
  const std::optional<std::string> name = w.adapter.name(node);
  if (!name) return koine_child_blocks(w, node, level, depth);
  if (*name == "token") return {};
  if (*name == "section") return section_blocks(w, node, level, depth);
  if (*name == "verbatim") return {koine_verbatim(w, node)};
  if (*name == "blockquote") return {quotation(w, node, depth)};
  if (*name == "ordered-list" || *name == "unordered-list")
    return koine_list_blocks(w, node, *name == "ordered-list", depth);
  if (*name == "ordered-item" || *name == "unordered-item") return koine_item_blocks(w, node, depth);
  std::string text = node_text(w.adapter, node);
  if (text.empty()) return {};
  return {koine_paragraph(w.kind, text)};
}

KoineBlocks koine_child_blocks(KoineWriter& w, NodeId node, unsigned level, unsigned depth) {
  KoineBlocks blocks;
  for (NodeId child : w.adapter.children(node)) append(blocks, koine_blocks(w, child, level, depth + 1));
  return blocks;
}

KoineBlocks koine_item_blocks(KoineWriter& w, NodeId item, unsigned depth) {
  KoineBlocks blocks;
  const std::string own = own_text(w.adapter, item);
  if (!own.empty()) blocks.push_back(w.kind == RenderKind::Html ? koine_escape(own) : own);
  append(blocks, koine_child_blocks(w, item, 1, depth + 1));
  return blocks;
}

std::string koine_list(KoineWriter& w, NodeId list, bool ordered, unsigned depth) {
  const std::vector<NodeId> items = w.adapter.children(list);
  auto number = [&](std::size_t i) {
    return int_property(w.adapter, items[i], "taxis").value_or(static_cast<std::int64_t>(i + 1));
  };
  if (w.kind == RenderKind::Html) {
    const char* tag = ordered ? "ol" : "ul";
    const std::int64_t start = items.empty() ? 1 : int_property(w.adapter, items[0], "taxis").value_or(1);
    std::string out = ordered && start != 1 ? "<ol start=\"" + std::to_string(start) + "\">\n"
                                            : std::string("<") + tag + ">\n";
    for (NodeId item : items) {
      KoineBlocks blocks;
      const std::string own = own_text(w.adapter, item);
      if (!own.empty()) blocks.push_back(koine_escape(own));
      append(blocks, koine_child_blocks(w, item, 1, depth + 2));
      out += "<li>" + join(blocks, "\n") + "</li>\n";
    }
    return out + "</" + tag + ">";
  }
  if (w.kind == RenderKind::Vemra) {
    if (!ordered && !items.empty()) {
      std::vector<std::string> lemmas;
      for (NodeId item : items) {
        std::optional<std::string> lemma = text_property(w.adapter, item, "lemma");
        if (!lemma) break;
        lemmas.push_back(std::move(*lemma));
      }
      if (lemmas.size() == items.size()) return vemra_definition_list(w, items, lemmas, depth);
    }
    std::string out = ordered ? "@.." : "@--";
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::string marker = ordered ? "@.-(" + std::to_string(number(i)) + ")" : "@-";
      out += "\n" + marker + "\n" + item_body(w, items[i], depth) + "\n" + (ordered ? "-.@" : "-@");
    }
    return out + "\n" + (ordered ? "..@" : "--@");
  }
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string marker = ordered ? std::to_string(number(i)) + ". " : "- ";
    if (i) out += '\n';
    out += prefix_lines(item_body(w, items[i], depth), marker, std::string(marker.size(), ' '));
  }
  return out;
}

KoineBlocks koine_list_blocks(KoineWriter& w, NodeId list, bool ordered, unsigned depth) {
  KoineBlocks blocks;
  if (std::optional<std::string> lemma = text_property(w.adapter, list, "lemma"))
    blocks.push_back(koine_paragraph(w.kind, *lemma));
  blocks.push_back(koine_list(w, list, ordered, depth));
  return blocks;
}

std::string koine_verbatim(KoineWriter& w, NodeId node) {
  const std::string body = node_text(w.adapter, node);
  std::string lang;
  if (std::optional<Value> meta = w.adapter.metadata(node, "lang"))
    if (const std::string* text = meta->if_text()) lang = *text;
  switch (w.kind) {
    case RenderKind::Markdown: return "```" + lang + "\n" + body + "\n```";
    case RenderKind::Html: {
      const std::string cls = lang.empty() ? "" : " class=\"language-" + html_table_escape(lang) + "\"";
      return "<pre><code" + cls + ">" + koine_escape(body) + "</code></pre>";
    }
    case RenderKind::Vemra: return "@@@\"\n" + body + "\n\"@@@" + (lang.empty() ? "" : "." + lang);
    default: return body;
  }
}

std::string render_node(const Adapter& adapter, NodeId node, RenderKind kind) {
  if (kind == RenderKind::Conllu) return conllu_text(adapter, {node});
  KoineWriter writer{adapter, kind};
  std::string text = join(koine_blocks(writer, node, 1, 0), "\n\n");
  if (kind == RenderKind::Vemra && !text.empty()) text = "@@@!solmira\n\n" + text;
  return text;
}

}  // namespace tolvo
