// Word (DOCX) import: the package's body becomes a "solmira" document with
// its headings, lists, tables, notes, pictures and citations, and the
// bibliography of its reference-manager citations and Word's own sources as
// a closing "refmira" island. Failures read "docx import: " and the detail,
// of kind MissingResource (the XML tokenizer's own keep their forms), and
// nothing partial is returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// A picture the body shows: its file name (never a path) and its bytes.
struct MediaFile {
    std::string name;
    std::string bytes;
    bool operator==(const MediaFile&) const = default;
};

// What the importer needs of the readers in the layers above it, lent for
// one import: the package's zip archive and the CSL JSON of citations.
struct DocxArchiveEntry {
    std::string name;  // the stored name bytes
    bool directory = false;
};

class DocxArchive {
public:
    virtual ~DocxArchive() = default;
    // The entries in archive order.
    virtual const std::vector<DocxArchiveEntry>& entries() const = 0;
    // The whole inflated content of entry `index`, refused when it would be
    // more than `limit` bytes; an error is the reader's display text.
    virtual std::expected<std::string, std::string> read(std::size_t index, std::uint64_t limit) const = 0;
};

struct DocxJsonMember;

// A JSON value as the citation readers walk it: object members and array
// items in document order (items with empty names), a string's text, a
// number in decimal, and "true", "false" or "null" for the literals.
struct DocxJson {
    enum class Kind : std::uint8_t { Object, Array, String, Number, Boolean, Null };
    Kind kind = Kind::Null;
    std::string text;
    std::vector<DocxJsonMember> members;
};

struct DocxJsonMember {
    std::string name;
    DocxJson value;
};

struct DocxPlatform {
    // The archive over the bytes, or the reader's display text.
    std::expected<std::unique_ptr<DocxArchive>, std::string> (*open_archive)(std::string_view bytes);
    // One JSON value, white space around it and nothing else; none when
    // the text is no JSON.
    std::optional<DocxJson> (*parse_json)(std::string_view text);
};

// The document and the pictures it shows, one per file name.
std::expected<std::pair<VemraDocument, std::vector<MediaFile>>, VemraError> import_docx_parts_with(
    std::string_view bytes, const DocxPlatform& platform);

}  // namespace tolvo::vemra
