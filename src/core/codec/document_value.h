// A parsed JSON, YAML or TOML tree as a value. The tree type is the
// readers' own (core sees no format); it needs the kinds Null, Bool, UInt,
// Int, Float, String, Array and Object and the fields `boolean`, `uint`,
// `sint`, `number`, `text`, `items` and `members`. Readers bound the nesting,
// so the walk stays shallow.
#pragma once

#include <cstdint>
#include <limits>

#include "core/time/instant.h"
#include "core/value/value.h"

namespace tolvo {

// TOML dates and times arrive as text: one that reads as an ISO instant
// becomes an instant, any other keeps its written form.
template <class Tree>
Value document_to_value(const Tree& tree, bool toml) {
  using Kind = typename Tree::Kind;
  switch (tree.kind) {
    case Kind::Null: return Value::null();
    case Kind::Bool: return Value::make_bool(tree.boolean);
    case Kind::UInt:
      if (tree.uint > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return Value::make_float(static_cast<double>(tree.uint));
      return Value::make_int(static_cast<std::int64_t>(tree.uint));
    case Kind::Int: return Value::make_int(tree.sint);
    case Kind::Float: return Value::make_float(tree.number);
    case Kind::String:
      if (toml)
        if (std::optional<Instant> instant = parse_iso_instant(tree.text)) return Value::make_instant(*instant);
      return Value::make_text(tree.text);
    case Kind::Array: {
      ValueList items;
      items.reserve(tree.items.size());
      for (const Tree& item : tree.items) items.push_back(document_to_value(item, toml));
      return Value::make_list(std::move(items));
    }
    case Kind::Object: {
      Record fields;
      fields.reserve(tree.members.size());
      for (const auto& [name, member] : tree.members) fields.push_back(RecordEntry{name, document_to_value(member, toml)});
      return Value::make_record(std::move(fields));
    }
  }
  return Value::null();
}

}  // namespace tolvo
