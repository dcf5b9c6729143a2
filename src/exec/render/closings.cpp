#include "exec/render/closings.h"

#include <utility>

#include "core/value/json_lines.h"
#include "core/value/text.h"
#include "exec/run/common_registers.h"
#include "exec/render/lusp_document.h"
#include "exec/run/provenance.h"
#include "exec/render/text.h"
#include "exec/render/xml.h"
#include "exec/run/frame.h"
#include "exec/render/serialize.h"

namespace tolvo {
namespace {

// Only these four names close a command stage in a render kind; the other render names ("md",
// "text", ...) are for callers that ask for a kind by name.
bool is_render_closing(std::string_view name) {
  return name == "markdown" || name == "html" || name == "vemra" || name == "conllu";
}

std::expected<Value, TolvoError> closing_value(std::string_view name, const Capsa& capsa,
                                               const Adapter& adapter) {
  if (is_render_closing(name)) {
    const RenderKind kind = render_kind_from_name(name);
    return Value::make_text(capsa.topic ? render_values({*capsa.topic}, kind) : render_node(adapter, capsa.node, kind));
  }
  if (name == "json" || name == "jsonl")
    return Value::make_text(capsa.topic ? json_text(*capsa.topic) : node_to_json(adapter, capsa.node));
  if (name == "xml")
    return Value::make_text(capsa.topic ? value_to_xml(*capsa.topic, "item") : node_xml_fragment(adapter, capsa.node));
  if (name == "lusp") {
    std::optional<Value> node_value;
    const Value& value = capsa.topic ? *capsa.topic : node_value.emplace(node_to_value(adapter, capsa.node));
    std::optional<std::string> document = lusp_document({&value, 1});
    return document ? Value::make_text(std::move(*document)) : Value::null();
  }
  if (name == "link") return adapter.property(capsa.node, "link").value_or(Value::null());
  return std::unexpected(unsupported_error("'" + std::string(name) + "' is not yet supported as a closing"));
}

}  // namespace

RenderKind render_kind_from_name(std::string_view name) {
  if (name == "md" || name == "markdown") return RenderKind::Markdown;
  if (name == "html") return RenderKind::Html;
  if (name == "txt" || name == "text" || name == "plain") return RenderKind::Text;
  if (name == "vmd" || name == "vemra") return RenderKind::Vemra;
  if (name == "conllu") return RenderKind::Conllu;
  return RenderKind::None;
}

std::string render_values(const std::vector<Value>& values, RenderKind kind) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string text = value_display(values[i]);
    switch (kind) {
      case RenderKind::Markdown:
      case RenderKind::Vemra:
        if (i) out += "\n\n";
        out += text;
        break;
      case RenderKind::Html:
        if (i) out += '\n';
        out += koine_paragraph(kind, text);
        break;
      default:
        if (i) out += '\n';
        out += text;
    }
  }
  if (kind == RenderKind::Vemra && !out.empty()) out = "@@@!solmira\n\n" + out;
  if (!out.empty()) out += '\n';
  return out;
}

bool is_output_closing(std::string_view name) {
  return is_render_closing(name) || name == "json" || name == "jsonl" || name == "xml" ||
         name == "lusp" || name == "link";
}

std::expected<CapsaList, TolvoError> apply_output_closing(std::string_view name, CapsaList capsae,
                                                          const Adapter& adapter) {
  for (Capsa& capsa : capsae) {
    std::expected<Value, TolvoError> value = closing_value(name, capsa, adapter);
    if (!value) return std::unexpected(std::move(value.error()));
    capsa.provenance = name == "link" ? provenance_of_node(capsa.node, current_ord()) : capsa_provenance(capsa);
    capsa.topic = std::move(*value);
  }
  return capsae;
}

std::expected<std::vector<std::string>, TolvoError> output_closing_lines(std::string_view name,
                                                                          CapsaList capsae,
                                                                          const Adapter& adapter) {
  std::expected<CapsaList, TolvoError> closed = apply_output_closing(name, std::move(capsae), adapter);
  if (!closed) return std::unexpected(std::move(closed.error()));
  std::vector<std::string> lines;
  lines.reserve(closed->size());
  for (const Capsa& capsa : *closed) {
    const Value& topic = *capsa.topic;
    lines.push_back(topic.is_text() ? topic.as_text() : value_to_string(topic));
  }
  return lines;
}

}  // namespace tolvo
