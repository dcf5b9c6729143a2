// The tests on a file's name and first bytes by which the dispatcher tells
// the kinds of files apart.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// Extensions the data and text readers take; never sniffed for binary
// signatures.
bool is_data_extension(std::string_view path);
// An archive or document-container extension, else (but for a data
// extension) a gzip or zip signature.
bool looks_like_archive(const std::string& path);
// An SQLite extension, else (but for a data extension) the SQLite header.
bool looks_like_sqlite(const std::string& path);
// An XML extension, or the text begins with "<?xml" after white space.
bool looks_like_xml(std::string_view path, std::string_view text);
// An HTML extension, or the text begins with '<' after white space.
bool looks_like_html(std::string_view path, std::string_view text);
// The first line (the second after a "#!" line) begins with "@@@!" or "\\\!".
bool looks_like_vemra(std::string_view text);
// ',' for csv, tab for tsv.
std::optional<char> delimiter_for_path(std::string_view path);

}  // namespace tolvo
