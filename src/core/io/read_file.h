// The one reader of a source's bytes from a file or standard input, and of
// its text decoded: bounded in size, whatever the file claims to hold.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/encoding/encoding.h"

namespace tolvo {

// Why bytes could not be read.
struct FileReadError {
    enum class Kind : std::uint8_t {
        System,    // the system refused: error_number says why
        NotAFile,  // neither a regular file nor a FIFO (a device, a socket)
        TooLarge,  // more bytes than the size cap
    };
    Kind kind = Kind::System;
    int error_number = 0;
    std::uint64_t cap = 0;

    std::string message() const;
};

// The system's description of an error number, and " (os error N)".
std::string system_error_text(int error_number);

// The most bytes one source may hold: TOLVO_MAX_SOURCE_BYTES when it is a
// whole number above 0, else 4 GiB. Read at each call.
std::uint64_t source_size_cap();

// All bytes of a regular file or a FIFO, read in chunks to the end of the
// file (the size the file system reports is a hint, never a promise), and
// never more than `cap` of them.
std::expected<std::string, FileReadError> read_file_bytes(const std::string& path, std::uint64_t cap);
// All bytes of standard input, under the same cap.
std::expected<std::string, FileReadError> read_standard_input(std::uint64_t cap);

// The label a file declares, chosen by its name's extension: an XML
// declaration for XML vocabularies, the meta-charset prescan for HTML, and
// for any other name an XML declaration, else, when the text is markup (it
// begins with '<'), the prescan.
std::optional<std::string> sniff_label_by_extension(std::optional<std::string_view> name, std::string_view bytes);

// Decoding settings with the label (checked) and the sniffer by extension.
std::expected<DecodeOptions, SourceDecodeError> decode_options_for_label(std::optional<std::string_view> label);

// A file read (under the size cap) and decoded by the label, else its
// byte-order mark, else the declaration its name leads to, else as UTF-8.
using FileDecodeFailure = std::variant<FileReadError, SourceDecodeError>;
std::expected<DecodedSource, FileDecodeFailure> read_file_decoded(const std::string& path,
                                                                  std::optional<std::string_view> label);

// Takes one leading U+FEFF off a decoded text, as text readers want it.
void remove_byte_order_mark(std::string& text);

}  // namespace tolvo
