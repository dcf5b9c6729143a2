// Finding the encoding a document declares inside its own bytes: the XML
// declaration and the HTML meta prescan. Neither checks that the label names
// a known encoding; the caller does.
#include <string>
#include <vector>

#include "core/encoding/encoding.h"
#include "core/encoding/decoders.h"

namespace tolvo {

namespace {

bool ascii_white_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool valid_utf8(std::string_view bytes) {
  return encoding_detail::valid_utf8_prefix(bytes) == bytes.size();
}

std::optional<std::string> non_empty(std::string_view value) {
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

// The encoding of a leading "<?xml" declaration as the HTML sniffer reads it:
// "encoding", white space, "=", white space, a quote, the value up to the
// same quote or the declaration's end.
std::optional<std::string> html_xml_declaration(std::string_view bytes) {
  if (bytes.size() < 6 || !bytes.starts_with("<?xml") || !ascii_white_space(bytes[5])) {
    return std::nullopt;
  }
  const std::size_t close = bytes.find("?>", 5);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view body = bytes.substr(5, close - 5);
  if (!valid_utf8(body)) return std::nullopt;
  const std::size_t name = body.find("encoding");
  if (name == std::string_view::npos) return std::nullopt;
  std::size_t i = encoding_detail::skip_white_space(body, name + 8);
  if (i >= body.size() || body[i] != '=') return std::nullopt;
  i = encoding_detail::skip_white_space(body, i + 1);
  if (i >= body.size() || (body[i] != '"' && body[i] != '\'')) return std::nullopt;
  const std::size_t start = i + 1;
  std::size_t end = body.find(body[i], start);
  if (end == std::string_view::npos) end = body.size();
  return non_empty(encoding_detail::trim_white_space(body.substr(start, end - start)));
}

struct Attribute {
  std::string name;
  std::string value;
};

bool meta_space(char c) { return ascii_white_space(c); }
bool meta_separator(char c) { return ascii_white_space(c) || c == '/'; }

// UTF-8 with each bad sequence replaced; a leading EF BB BF stays U+FEFF.
std::string utf8_replacing_bad(std::string_view bytes) {
  std::string text;
  std::uint64_t replaced = 0;
  encoding_detail::decode_into(bytes, utf8_encoding(), text, replaced);
  return text;
}

// `cut`: the body was ended by the 1024-byte window, not by ">", and more
// bytes follow. A value running into that end is incomplete ("koi8-u" read
// as "koi8" would name another encoding), so it and the rest are dropped.
std::vector<Attribute> meta_attributes(std::string_view body, bool cut) {
  std::vector<Attribute> attributes;
  std::size_t i = 0;
  const std::size_t n = body.size();
  while (i < n) {
    while (i < n && meta_separator(body[i])) ++i;
    if (i >= n) break;
    const std::size_t name_start = i;
    while (i < n && !meta_separator(body[i]) && body[i] != '=') ++i;
    Attribute attribute{utf8_replacing_bad(body.substr(name_start, i - name_start)), {}};
    std::size_t j = i;
    while (j < n && meta_space(body[j])) ++j;
    if (j < n && body[j] == '=') {
      j += 1;
      while (j < n && meta_space(body[j])) ++j;
      if (j < n && (body[j] == '"' || body[j] == '\'')) {
        const char quote = body[j];
        const std::size_t start = j + 1;
        std::size_t end = body.find(quote, start);
        if (end == std::string_view::npos) {
          if (cut) break;
          end = n;
        }
        attribute.value = utf8_replacing_bad(body.substr(start, end - start));
        i = end < n ? end + 1 : n;
      } else {
        const std::size_t start = j;
        while (j < n && !meta_space(body[j])) ++j;
        if (j == n && cut) break;
        attribute.value = utf8_replacing_bad(body.substr(start, j - start));
        i = j;
      }
    } else {
      i = j;
    }
    attributes.push_back(std::move(attribute));
  }
  return attributes;
}

const Attribute* first_named(const std::vector<Attribute>& attributes, std::string_view name) {
  for (const Attribute& a : attributes) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

// The charset of an http-equiv content type's content value.
std::optional<std::string> content_type_charset(std::string_view content) {
  const std::size_t at = content.find("charset=");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view value = content.substr(at + 8);
  const auto strip = [](char c) { return ascii_white_space(c) || c == '"' || c == '\''; };
  while (!value.empty() && strip(value.front())) value.remove_prefix(1);
  while (!value.empty() && strip(value.back())) value.remove_suffix(1);
  const std::size_t cut = value.find_first_of(" \";'");
  if (cut != std::string_view::npos) value = value.substr(0, cut);
  return non_empty(value);
}

std::optional<std::string> meta_prescan(std::string_view bytes) {
  std::string window(bytes.substr(0, 1024));
  for (char& c : window) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string_view w = window;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t tag = w.find("<meta", pos);
    if (tag == std::string_view::npos) return std::nullopt;
    const std::size_t body_start = tag + 5;
    std::size_t body_end = w.find('>', body_start);
    const bool cut = body_end == std::string_view::npos && bytes.size() > w.size();
    if (body_end == std::string_view::npos) body_end = w.size();
    const std::vector<Attribute> attributes =
        meta_attributes(w.substr(body_start, body_end - body_start), cut);
    if (const Attribute* charset = first_named(attributes, "charset");
        charset != nullptr && !charset->value.empty()) {
      return charset->value;
    }
    const Attribute* http_equiv = first_named(attributes, "http-equiv");
    if (http_equiv != nullptr && http_equiv->value == "content-type") {
      if (const Attribute* content = first_named(attributes, "content")) {
        if (auto label = content_type_charset(content->value)) return label;
      }
    }
    pos = body_end;
    if (w.size() - pos <= 4) return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> sniff_xml_declaration(std::string_view bytes) {
  if (bytes.size() < 7 || !bytes.starts_with("<?xml") || !ascii_white_space(bytes[5])) {
    return std::nullopt;
  }
  const std::size_t close = bytes.find("?>", 5);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view body = bytes.substr(5, close - 5);
  if (body.size() < 8) return std::nullopt;
  const std::size_t name = body.find("encoding");
  if (name == std::string_view::npos) return std::nullopt;
  const std::size_t equals = body.find('=', name + 8);
  if (equals == std::string_view::npos || equals + 1 == body.size()) return std::nullopt;
  std::size_t i = equals + 1;
  while (i < body.size() && ascii_white_space(body[i])) ++i;
  if (i >= body.size()) return std::nullopt;
  const char quote = body[i];
  if ((quote != '"' && quote != '\'') || i + 1 == body.size()) return std::nullopt;
  const std::size_t close_quote = body.find(quote, i + 1);
  if (close_quote == std::string_view::npos) return std::nullopt;
  const std::string_view value = body.substr(i + 1, close_quote - i - 1);
  if (!valid_utf8(value)) return std::nullopt;
  return non_empty(encoding_detail::trim_white_space(value));
}

std::optional<std::string> sniff_html_charset(std::string_view bytes) {
  if (auto declared = html_xml_declaration(bytes)) return declared;
  return meta_prescan(bytes);
}

}  // namespace tolvo
