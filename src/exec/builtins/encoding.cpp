#include "exec/builtins/encoding.h"

#include "core/codec/base_encoding.h"
#include "core/codec/digest.h"
#include "core/codec/document_readers.h"
#include "core/encoding/decoders.h"
#include "core/value/text.h"
#include "exec/builtins/args.h"
#include "exec/run/frame.h"

namespace tolvo {
namespace {

constexpr std::string_view kItemSeparator = ";\n  ";

Value decoded_value(const Command& call, const std::string& text) {
  const ArgLiteral* literal = call.args.empty() ? nullptr : call.args.front().as<ArgLiteral>();
  if (!literal) return Value::null();
  const std::string scheme = value_display(literal->value);
  if (is_document_scheme(scheme)) {
    const std::shared_ptr<const DocumentReaders> readers = run_document_readers();
    const DocumentReader reader = readers ? readers->find(scheme) : nullptr;
    std::optional<Value> document = reader ? reader(text) : std::nullopt;
    return document ? std::move(*document) : Value::null();
  }
  std::optional<std::string> bytes = decode_scheme_bytes(scheme, text);
  if (!bytes || encoding_detail::valid_utf8_prefix(*bytes) != bytes->size()) return Value::null();
  return Value::make_text(std::move(*bytes));
}

}  // namespace

bool is_encoding_builtin(std::string_view name) {
  return name_in(name, {"sha256", "base64", "base64url", "base32", "crockford32", "hex", "decode", "dec"});
}

Value eval_encoding_builtin(const Command& call, const Value& topic) {
  const std::string& name = call.name;
  const std::string text = value_display(topic);
  if (name == "sha256") return Value::make_text(sha256_hex(text));
  if (name == "base64") return Value::make_text(encode_base64_alphabet(text, kBase64Alphabet, true));
  if (name == "base64url") return Value::make_text(encode_base64_alphabet(text, kBase64UrlAlphabet, false));
  if (name == "base32") return Value::make_text(base32_encode(text));
  if (name == "crockford32") return Value::make_text(crockford32_encode(text));
  if (name == "hex") return Value::make_text(hex_encode(text));
  return decoded_value(call, text);
}

std::string pretty_value_text(const Value& value) {
  std::string out;
  if (const ValueList* items = value.if_list()) {
    out = "@(";
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (i) out += kItemSeparator;
      out += value_literal((*items)[i]);
    }
  } else if (const Record* fields = value.if_record()) {
    out = "%(";
    for (std::size_t i = 0; i < fields->size(); ++i) {
      if (i) out += kItemSeparator;
      out += render_name((*fields)[i].name) + " = " + value_literal((*fields)[i].value);
    }
  } else {
    return value_to_string(value);
  }
  return out + ")";
}

}  // namespace tolvo
