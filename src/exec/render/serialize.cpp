#include "exec/render/serialize.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "core/value/json_lines.h"
#include "core/value/text.h"
#include "exec/render/xml.h"

namespace tolvo {
namespace {

// A field name that reads as an unsigned 64-bit number: digits with at most
// one leading "+".
std::optional<std::uint64_t> numeric_name(std::string_view name) {
  if (name.starts_with('+')) name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
  if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return n;
}

bool is_position_name(std::string_view name, std::size_t i) { return name == std::to_string(i); }

// Stable order by numeric name when every name is numeric and there are at
// least two.
template <class Field>
void order_numeric(std::vector<Field>& fields) {
  if (fields.size() < 2) return;
  std::vector<std::pair<std::uint64_t, std::size_t>> keys;
  keys.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::optional<std::uint64_t> n = numeric_name(fields[i].first);
    if (!n) return;
    keys.emplace_back(*n, i);
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Field> sorted;
  sorted.reserve(fields.size());
  for (const auto& k : keys) sorted.push_back(std::move(fields[k.second]));
  fields = std::move(sorted);
}

template <class Field>
bool is_list_shape(const std::vector<Field>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!is_position_name(fields[i].first, i)) return false;
  return true;
}

template <class Field>
bool has_field(const std::vector<Field>& fields, std::string_view name) {
  for (const Field& f : fields)
    if (f.first == name) return true;
  return false;
}

// Whether the node is an array (true) or an object (false), where its source tells them apart:
// its "container" metadata. Elsewhere the names of its fields decide.
std::optional<bool> declared_list(const Adapter& adapter, NodeId node) {
  std::optional<Value> container = adapter.metadata(node, "container");
  if (!container || !container->is_text()) return std::nullopt;
  return container->as_text() == "array";
}

// Whether the fields make a list: the source's word where it has one, else names by position
// (put in numeric order first).
template <class Field>
bool list_of_fields(std::vector<Field>& fields, std::optional<bool> declared) {
  if (declared) return *declared;
  order_numeric(fields);
  return is_list_shape(fields);
}

// A node's ordered fields as its value: a list when they are named by position, else a record.
Value fields_value(std::vector<std::pair<std::string, Value>> fields, bool list) {
  if (list) {
    ValueList items;
    items.reserve(fields.size());
    for (auto& f : fields) items.push_back(std::move(f.second));
    return make_list_value(std::move(items));
  }
  Record record;
  record.reserve(fields.size());
  for (auto& f : fields) record.push_back(RecordEntry{std::move(f.first), std::move(f.second)});
  return Value::make_record(std::move(record));
}

}  // namespace

Value node_to_value(const Adapter& adapter, NodeId top) {
  using Field = std::pair<std::string, Value>;
  struct Frame {
    std::vector<NodeId> children;
    std::vector<Field> fields;
    NodeId node;
    std::size_t next_child = 0;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{adapter.children(top), {}, top});
  for (;;) {
    Frame& frame = stack.back();
    if (frame.next_child < frame.children.size()) {
      const NodeId child = frame.children[frame.next_child++];
      stack.push_back(Frame{adapter.children(child), {}, child});
      continue;
    }
    Frame done = std::move(stack.back());
    stack.pop_back();
    for (auto& [name, value] : adapter.properties(done.node))
      if (!has_field(done.fields, name)) done.fields.emplace_back(std::move(name), std::move(value));
    Value result;
    const std::optional<bool> declared = declared_list(adapter, done.node);
    if (done.fields.empty()) {
      std::optional<Value> value = adapter.default_value(done.node);
      if (value) result = std::move(*value);
      else if (declared) result = fields_value({}, *declared);
    } else {
      const bool list = list_of_fields(done.fields, declared);
      result = fields_value(std::move(done.fields), list);
    }
    if (stack.empty()) return result;
    stack.back().fields.emplace_back(adapter.name(done.node).value_or(std::string()), std::move(result));
  }
}

std::optional<std::uint64_t> sibling_count(const Adapter& adapter, NodeId node) {
  std::optional<NodeId> parent = adapter.parent(node);
  if (!parent) return std::nullopt;
  const std::size_t n = adapter.children(*parent).size();
  return n == 0 ? 0 : n - 1;
}

std::string node_to_json(const Adapter& adapter, NodeId top) {
  // Written into one text as the walk goes, so a deep subtree is not copied once per level. A
  // frame lists its node's fields in output order; a field is a child (its index) or one of the
  // properties no child's name took (an index past the children).
  using Slot = std::pair<std::string, std::size_t>;
  struct Frame {
    std::vector<NodeId> children;
    PropertyList props;
    std::vector<Slot> slots;
    bool list = false;
    std::size_t next = 0;
  };
  std::string out;
  std::vector<Frame> stack;
  // Writes a node without fields whole, else the start of its object or array and its frame.
  auto open = [&](NodeId node) {
    Frame f{adapter.children(node), {}, {}};
    for (std::size_t i = 0; i < f.children.size(); ++i)
      f.slots.emplace_back(adapter.name(f.children[i]).value_or(std::string()), i);
    for (auto& [name, value] : adapter.properties(node)) {
      if (has_field(f.slots, name)) continue;
      f.slots.emplace_back(name, f.children.size() + f.props.size());
      f.props.emplace_back(std::move(name), std::move(value));
    }
    const std::optional<bool> declared = declared_list(adapter, node);
    if (f.slots.empty()) {
      std::optional<Value> value = adapter.default_value(node);
      if (value || !declared) append_json(value ? *value : Value::null(), out);
      else out += *declared ? "[]" : "{}";
      return;
    }
    f.list = list_of_fields(f.slots, declared);
    out += f.list ? '[' : '{';
    stack.push_back(std::move(f));
  };
  open(top);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.slots.size()) {
      out += frame.list ? ']' : '}';
      stack.pop_back();
      continue;
    }
    const std::size_t i = frame.next++;
    if (i) out += ", ";
    if (!frame.list) {
      append_json_string(frame.slots[i].first, out);
      out += ": ";
    }
    const std::size_t field = frame.slots[i].second;
    if (field < frame.children.size()) open(frame.children[field]);
    else append_json(frame.props[field - frame.children.size()].second, out);
  }
  return out;
}

std::string node_to_xml(const Adapter& adapter, NodeId top, std::string_view element) {
  // Written into one text as the walk goes, so a deep subtree is neither recursed into nor
  // copied once per level; a frame keeps what its element still needs after its children.
  struct Frame {
    std::string element;
    std::vector<NodeId> children;
    std::vector<std::optional<std::string>> child_names;
    PropertyList props;
    std::size_t next_child = 0;
  };
  std::string out;
  std::vector<Frame> stack;
  // Writes the node's start tag and gives its frame; a node without children and properties is
  // written whole, with its default value as content.
  auto open = [&](NodeId node, std::string name) {
    Frame f{std::move(name), adapter.children(node), {}, adapter.properties(node)};
    f.child_names.reserve(f.children.size());
    for (NodeId c : f.children) f.child_names.push_back(adapter.name(c));
    std::erase_if(f.props, [&](const auto& p) {
      return std::any_of(f.child_names.begin(), f.child_names.end(), [&](const auto& n) { return n && *n == p.first; });
    });
    out += '<';
    out += f.element;
    out += '>';
    if (f.children.empty() && f.props.empty()) {
      if (std::optional<Value> value = adapter.default_value(node)) out += xml_escape(value_display(*value));
      out += "</";
      out += f.element;
      out += '>';
      return;
    }
    stack.push_back(std::move(f));
  };
  open(top, xml_element_name(element));
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next_child < frame.children.size()) {
      const std::size_t i = frame.next_child++;
      const NodeId child = frame.children[i];
      const std::optional<std::string>& name = frame.child_names[i];
      open(child, name ? xml_element_name(*name) : std::string("item"));
      continue;
    }
    for (const auto& [name, value] : frame.props) out += value_to_xml(value, xml_element_name(name));
    out += "</";
    out += frame.element;
    out += '>';
    stack.pop_back();
  }
  return out;
}

std::string node_xml_fragment(const Adapter& adapter, NodeId node) {
  if (std::optional<std::string> name = adapter.name(node)) return node_to_xml(adapter, node, *name);
  std::string out;
  for (NodeId child : adapter.children(node)) {
    std::optional<std::string> name = adapter.name(child);
    out += node_to_xml(adapter, child, name ? *name : std::string("item"));
  }
  return out;
}

}  // namespace tolvo
