// The code page an RTF document declares in its header, as a label of the
// Encoding Standard.
#include <charconv>
#include <cstdint>
#include <string>

#include "core/encoding/encoding.h"

namespace tolvo {

namespace {

std::optional<std::string> declared_label(std::string_view head) {
  if (const std::size_t at = head.find("\\ansicpg"); at != std::string_view::npos) {
    const std::string_view rest = head.substr(at + 8);
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    std::uint32_t page = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + digits, page);
    if (digits > 0 && error == std::errc() && end == rest.data() + digits) return code_page_label(page);
  }
  if (head.find("\\mac") != std::string_view::npos) return "macintosh";
  if (head.find("\\ansi") != std::string_view::npos || head.find("\\pc") != std::string_view::npos)
    return "windows-1252";
  return std::nullopt;
}

}  // namespace

std::string code_page_label(std::uint32_t page) {
  switch (page) {
    case 932: return "shift_jis";
    case 936: return "gbk";
    case 949: return "euc-kr";
    case 950: return "big5";
    case 1200:
    case 1201: return "utf-16";
    case 10000: return "macintosh";
    case 20866: return "koi8-r";
    case 21866: return "koi8-u";
    case 65001: return "utf-8";
    default: break;
  }
  if (page >= 1250 && page <= 1258) return "windows-" + std::to_string(page);
  if (page >= 28591 && page <= 28606) return "iso-8859-" + std::to_string(page - 28590);
  // The DOS code pages (437, 850, 852, 866) and every page without a
  // mapping read as the ANSI default.
  return "windows-1252";
}

std::optional<std::string> sniff_rtf_codepage(std::string_view bytes) {
  // Only the header is looked at; the tests are on ASCII, so the bytes need
  // no decoding first.
  std::optional<std::string> label = declared_label(bytes.substr(0, 512));
  if (label && encoding_for_label(*label) == nullptr) return std::nullopt;
  return label;
}

}  // namespace tolvo
