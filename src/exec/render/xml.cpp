#include "exec/render/xml.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

#include "core/value/text.h"

namespace tolvo {
namespace {

bool is_xml_char(UChar32 c) {
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

void escape_into(std::string_view text, bool attribute, std::string& out) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t n = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < n) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0 || !is_xml_char(c)) {
      out += "\xEF\xBF\xBD";
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\r': out += "&#13;"; break;
      case '\t':
        if (attribute) out += "&#9;";
        else out += '\t';
        break;
      case '\n':
        if (attribute) out += "&#10;";
        else out += '\n';
        break;
      default: out.append(text.substr(start, i - start));
    }
  }
}

// The XML 1.0 (fifth edition) NameStartChar and NameChar ranges.
bool xml_name_start(UChar32 c) {
  return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}
bool xml_name_char(UChar32 c) {
  return xml_name_start(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}
bool alphabetic(UChar32 c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0;
}
bool numeric(UChar32 c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Written by an explicit work stack, so that a deeply nested value cannot
// exhaust the call stack. A task either writes a value under an element
// name or appends ready text.
void value_xml_into(const Value& top, const std::string& top_element, std::string& out) {
  struct Task {
    const Value* value;  // null: `text` is appended as it is
    std::string text;    // the element name of a value task
  };
  std::vector<Task> tasks;
  tasks.push_back({&top, top_element});
  while (!tasks.empty()) {
    Task task = std::move(tasks.back());
    tasks.pop_back();
    if (!task.value) {
      out += task.text;
      continue;
    }
    const Value& value = *task.value;
    const std::string& element = task.text;
    if (const ValueList* items = value.if_list()) {
      for (auto it = items->rbegin(); it != items->rend(); ++it) tasks.push_back({&*it, element});
      continue;
    }
    if (const Record* record = value.if_record()) {
      out += '<';
      out += element;
      tasks.push_back({nullptr, "</" + element + ">"});
      std::vector<Task> body;
      for (const RecordEntry& field : *record) {
        if (field.name.starts_with('@') && is_xml_name(std::string_view(field.name).substr(1))) {
          out += ' ';
          out.append(field.name, 1);
          out += "=\"";
          escape_into(value_display(field.value), true, out);
          out += '"';
        } else if (field.name == "#text") {
          std::string text;
          escape_into(value_display(field.value), false, text);
          body.push_back({nullptr, std::move(text)});
        } else {
          // A list field repeats its element; an "@" name that is no XML
          // name lands here too and is written as an "item" element.
          body.push_back({&field.value, xml_element_name(field.name)});
        }
      }
      out += '>';
      for (auto it = body.rbegin(); it != body.rend(); ++it) tasks.push_back(std::move(*it));
      continue;
    }
    out += '<';
    out += element;
    out += '>';
    escape_into(value_display(value), false, out);
    out += "</";
    out += element;
    out += '>';
  }
}

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escape_into(text, false, out);
  return out;
}

std::string xml_attribute_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escape_into(text, true, out);
  return out;
}

bool is_xml_name(std::string_view text) {
  if (text.empty()) return false;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t n = static_cast<int32_t>(text.size());
  int32_t i = 0;
  bool first = true;
  while (i < n) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) return false;
    if (first) {
      if (!(c == '_' || alphabetic(c)) || !xml_name_start(c)) return false;
      first = false;
    } else {
      const bool allowed = alphabetic(c) || numeric(c) || c == '-' || c == '.' || c == ':' || c == '_';
      if (!allowed || !xml_name_char(c)) return false;
    }
  }
  return true;
}

std::string xml_element_name(std::string_view text) {
  return is_xml_name(text) ? std::string(text) : std::string("item");
}

std::string value_to_xml(const Value& value, std::string_view element) {
  std::string out;
  value_xml_into(value, xml_element_name(element), out);
  return out;
}

}  // namespace tolvo
