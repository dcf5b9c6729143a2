#include "libs/lusp/emit.h"

#include <optional>
#include <vector>

#include "core/value/text.h"
#include "libs/lusp/text.h"

namespace tolvo::lusp {
namespace {

bool emit_is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

struct TypedCell {
  std::string_view type;
  std::string text;
  std::optional<std::string> unit;
};

TypedCell typed_cell(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Null: return {"null", {}, {}};
    case ValueKind::Bool: return {"bool", value.as_bool() ? "true" : "false", {}};
    case ValueKind::Int: return {"int", std::to_string(value.as_int()), {}};
    case ValueKind::Float: return {"float", format_float(value.as_float()), {}};
    case ValueKind::Text: return {"str", value.as_text(), {}};
    case ValueKind::List:
    case ValueKind::Record: return {"str", value_json_text(value), {}};
    case ValueKind::Instant: {
      const Instant& instant = value.as_instant();
      const std::string_view type = instant.offset                                      ? "std/time/datetime"
                                    : instant.nanos == 0 && instant.secs % 86400 == 0 ? "std/time/date"
                                                                                        : "std/time/localdatetime";
      return {type, value_display(value), {}};
    }
    case ValueKind::Duration: {
      const Duration& d = value.as_duration();
      return {"float", format_float_plain(static_cast<double>(d.secs) + static_cast<double>(d.nanos) / 1e9), "s"};
    }
    case ValueKind::Quantity: {
      const Quantity& q = value.as_quantity();
      if (q.written) return {"float", format_float_plain(q.written->number), q.written->unit};
      return {"float", format_float_plain(q.magnitude), q.unit};
    }
    default: return {"str", value_display(value), {}};  // tables, periods, library values
  }
}

std::unexpected<std::string> failure(const LuspError& error) {
  return std::unexpected("emitting lusp: " + error.display());
}

// One record or list being written. Frames live on a heap stack, so values of any depth are
// written without recursion; all frames share one path text, each knowing its own length.
struct Frame {
  const Record* record = nullptr;
  const ValueList* list = nullptr;
  std::size_t next = 0;
  std::size_t path_size = 0;
  LuspNameSet names;
};

}  // namespace

std::string lusp_name(std::string_view text) {
  std::string out;
  bool in_run = false;
  for (char c : text) {
    if (emit_is_name_char(c)) {
      if (in_run && !out.empty()) out += '-';
      in_run = false;
      out += c;
    } else {
      in_run = true;
    }
  }
  if (out.empty()) return "value";
  return out;
}

std::string unique_lusp_name(std::string_view text, LuspNameSet& names) {
  std::string base = lusp_name(text);
  std::string name = base;
  if (names.used.contains(name)) {
    // The set only grows, so the suffixes tried before for this base are still taken.
    auto [slot, added] = names.next_suffix.try_emplace(base, 2);
    do name = base + "-" + std::to_string(slot->second++);
    while (names.used.contains(name));
  }
  names.used.insert(name);
  return name;
}

std::string lusp_path_segment(std::string_view name) {
  // A leading "@" or "." would change what the segment means, so only plain names stand bare.
  if (!name.empty() && emit_is_name_char(name.front()) && is_path_segment(name)) return std::string(name);
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

std::expected<void, std::string> write_lusp_cell(LuspBuilder& builder, std::string_view namepath,
                                                 const Value& value) {
  if (value.is_instant())
    if (auto declared = builder.use_types("std/time"); !declared) return failure(declared.error());
  const TypedCell cell = typed_cell(value);
  auto pushed = builder.push_point_with(namepath, cell.type, cell.unit, cell.text);
  if (pushed) return {};
  pushed = builder.push_point(namepath, "str", value_display(value));
  if (pushed) return {};
  pushed = builder.push_point(namepath, "str", value_json_text(value));
  if (pushed) return {};
  return failure(pushed.error());
}

std::expected<void, std::string> emit_lusp_value(LuspBuilder& builder, std::string_view parent,
                                                 std::string_view field, const Value& value, LuspNameSet& names) {
  std::string path(parent);
  std::vector<Frame> stack;
  auto open = [&](const Value& v, std::string_view joint, std::string_view name) -> bool {
    if (v.is_list() && !v.as_list().empty()) {
      path += joint;
      path += '@';
      path += lusp_path_segment(name);
      stack.push_back(Frame{nullptr, &v.as_list(), 0, path.size(), {}});
      return true;
    }
    if (v.is_record() && !v.as_record().empty()) {
      path += joint;
      path += lusp_path_segment(name);
      stack.push_back(Frame{&v.as_record(), nullptr, 0, path.size(), {}});
      return true;
    }
    return false;
  };
  auto cell = [&](std::string_view name, const Value& v) {
    std::string namepath = path;
    namepath += "::";
    namepath += lusp_path_segment(name);
    return write_lusp_cell(builder, namepath, v);
  };

  const std::string first = unique_lusp_name(field, names);
  if (!open(value, "/", first))
    if (auto written = cell(first, value); !written) return written;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    path.resize(frame.path_size);
    if (frame.record) {
      if (frame.next == frame.record->size()) {
        stack.pop_back();
        continue;
      }
      const RecordEntry& entry = (*frame.record)[frame.next++];
      const std::string name = unique_lusp_name(entry.name, frame.names);
      if (!open(entry.value, "/", name))
        if (auto written = cell(name, entry.value); !written) return written;
    } else {
      if (frame.next == frame.list->size()) {
        stack.pop_back();
        continue;
      }
      const std::string position = std::to_string(frame.next);
      const Value& item = (*frame.list)[frame.next++];
      // Inside a list only records open a group; a nested list is one point of its JSON text.
      if (!(item.is_record() && open(item, "/", position)))
        if (auto written = cell(position, item); !written) return written;
    }
  }
  return {};
}

std::expected<std::string, std::string> emit_lusp(std::span<const Value> values) {
  LuspBuilder builder;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string path = "/@results/" + std::to_string(i);
    LuspNameSet names;
    const Value& value = values[i];
    if (value.is_record()) {
      for (const RecordEntry& entry : value.as_record())
        if (auto written = emit_lusp_value(builder, path, entry.name, entry.value, names); !written)
          return std::unexpected(std::move(written.error()));
    } else if (auto written = emit_lusp_value(builder, path, "value", value, names); !written) {
      return std::unexpected(std::move(written.error()));
    }
  }
  std::expected<std::string, LuspError> text = builder.finish();
  if (!text) return failure(text.error());
  return std::move(*text);
}

}  // namespace tolvo::lusp
