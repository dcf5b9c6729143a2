// The one reader of a source's bytes from a file or standard input, and of
// its text decoded: bounded in size, whatever the file claims to hold.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <sys/stat.h>

#include "core/encoding/encoding.h"
#include "core/io/lost_pages.h"

namespace tolvo {

// Why bytes could not be read.
struct FileReadError {
    enum class Kind : std::uint8_t {
        System,    // the system refused: error_number says why
        NotAFile,  // neither a regular file nor a FIFO (a device, a socket)
        TooLarge,  // more bytes than the size cap
        Changed,   // the file changed (shrank, grew, was rewritten) while it was read
        Interrupted,  // the user stopped the call
    };
    Kind kind = Kind::System;
    int error_number = 0;
    std::uint64_t cap = 0;
    std::string path;  // Changed: the file
    std::uint64_t size = 0;  // TooLarge: the bytes found, where more than the cap were read

    std::string message() const;
};

// The system's description of an error number, and " (os error N)".
std::string system_error_text(int error_number);

// The most bytes one source may hold: TOLVO_MAX_SOURCE_BYTES when it is a
// whole number above 0, else 4 GiB. Read at each call.
std::uint64_t source_size_cap();

// A large buffer asked for in huge pages: filling it then faults a few
// hundred pages in, not tens of thousands, which costs more than the copy.
// Only the 2 MB blocks wholly inside the buffer are advised.
void advise_huge_pages(char* data, std::size_t size);

// The least span that tells a write stamped before a read began from one still under way when
// it began, for the open regular file `fd` whose status is `info`: a second where its stamps are
// whole seconds (by its file system, or by what its inode holds), two on FAT, else a few ticks of
// the clock that stamps writes.
std::int64_t stamp_step_ns(int fd, const struct stat& info);

// All bytes of a regular file or a FIFO, read in chunks to the end of the
// file (the size the file system reports is a hint, never a promise), and
// never more than `cap` of them. A regular file appended to while it is read
// gives its bytes up to the size it had at the start, when a second reading
// finds those bytes unchanged, and a line cut there ends where the file now
// ends it, or is left out while the file holds no end of it; one that shrank, or whose first bytes changed,
// was rewritten and fails as Changed. The system stamps a write when it
// begins, so a file stamped too lately (within the step its file system
// stamps in) to tell a write still going on from one that has ended is read
// again: at once when it is small, else once its stamp is a step old. A FIFO
// is waited on in slices, and a stop the user asks for ends the wait.
std::expected<std::string, FileReadError> read_file_bytes(const std::string& path, std::uint64_t cap);
// The bytes of a regular file as `read_file_bytes` reads them, under the same
// checks, for a reader that must never wait: anything else (a FIFO, a
// directory) is NotAFile. A file whose size the system gives as 0 (as in /proc) is held to
// `unsized_cap`; without `follow` a link is not read through (NotAFile).
struct RegularFileLimits {
    std::uint64_t cap = 0;
    std::uint64_t unsized_cap = 0;
    bool follow = true;
};
std::expected<std::string, FileReadError> read_regular_file_bytes(const std::string& path,
                                                                  const RegularFileLimits& limits);
// All bytes of standard input, under the same cap.
std::expected<std::string, FileReadError> read_standard_input(std::uint64_t cap);

// What tells one state of a file's bytes from another. Not its change time:
// that moves when the file is renamed over, linked, unlinked or given another
// mode, none of which touches the bytes an open descriptor reads.
struct FileState {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_s = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileState&) const = default;
};

// Why a file's text could not be had: its bytes could not be read, or were no text.
using FileDecodeFailure = std::variant<FileReadError, SourceDecodeError>;

struct SourceText;

// The bytes of a source as they were read: a large regular file mapped
// privately for reading, else a string of their own. A mapping spares the
// copy into fresh memory, which the system clears before it fills it, and a
// reader may hand the pages it has passed back to the system (see
// `give_back`). A file that shrinks while it is mapped would stop the
// process at the first page past its new end; the mapping is guarded (see
// PageGuard), such pages read as zeros, and `standing` says the bytes are lost.
class SourceBytes {
public:
    SourceBytes() = default;
    explicit SourceBytes(std::string bytes) : owned_(std::move(bytes)) {}
    SourceBytes(const SourceBytes&) = delete;
    SourceBytes& operator=(const SourceBytes&) = delete;
    SourceBytes(SourceBytes&& other) noexcept;
    SourceBytes& operator=(SourceBytes&& other) noexcept;
    ~SourceBytes();

    std::string_view view() const { return mapped_ ? std::string_view(mapped_, mapped_size_) : owned_; }
    // The string holding the bytes; none for a mapping.
    std::string* owner() { return mapped_ ? nullptr : &owned_; }
    bool mapped() const { return mapped_ != nullptr; }

    // The file a mapping shows; empty for a string.
    const std::string& path() const { return path_; }

    // How a mapping is read again (see `read_text_again`): under `cap`, and
    // decoded by `decoding` where the bytes are a text.
    struct Rereading {
        std::uint64_t cap = 0;
        std::optional<DecodeOptions> decoding;
    };

    // Maps `size` bytes of the open regular file `fd`, in the state `state`,
    // and takes the descriptor over; false, with nothing mapped and the
    // descriptor still the caller's, where the system refuses.
    bool map(int fd, std::size_t size, const FileState& state, std::string path, Rereading again);

    // What became of the file since its bytes were mapped. Intact: the bytes
    // read so far are the file's as it was (a string always is: it was
    // checked as it was read). Grown: the same file, larger, no page lost (an
    // append, as to a log being written, or a write going on past the mapped
    // size); a mapping shows the pages as they stand, so what was read from it
    // cannot be told from a rewrite, and the file is to be read again. Changed
    // where it shrank, lost pages or changed at its size (one stamped again at
    // its size is looked at once more when its stamp is a step old, as an
    // append under way has by then moved the size).
    enum class Standing : std::uint8_t { Intact, Grown };
    std::expected<Standing, FileReadError> standing() const;

private:
    friend std::expected<SourceText, FileDecodeFailure> read_text_again(SourceBytes mapped);
    void unmap();

    std::string owned_;
    char* mapped_ = nullptr;
    std::size_t mapped_size_ = 0;
    PageGuard guard_;
    int fd_ = -1;
    FileState state_;
    std::string path_;
    Rereading again_;
};

// The pages of a mapped text wholly inside [from, to) handed back to the
// system: the process no longer holds them, and a later read of them reads
// the file again. Only for text its reader has passed for good.
void give_back(const char* from, const char* to);

// The bytes of a file as `read_file_bytes` reads them, under the same checks,
// cap and messages; a regular file of a megabyte or more comes mapped.
std::expected<SourceBytes, FileReadError> map_file_bytes(const std::string& path, std::uint64_t cap);

// The label a file declares, chosen by its name's extension: an XML
// declaration for XML vocabularies, the meta-charset prescan for HTML, and
// for any other name an XML declaration, else, when the text is markup (it
// begins with '<'), the prescan.
std::optional<std::string> sniff_label_by_extension(std::optional<std::string_view> name, std::string_view bytes);

// Decoding settings with the label (checked) and the sniffer by extension.
std::expected<DecodeOptions, SourceDecodeError> decode_options_for_label(std::optional<std::string_view> label);

// A file read (under the size cap) and decoded by the label, else its
// byte-order mark, else the declaration its name leads to, else as UTF-8.
// Bytes found no valid text in a file that changed since they were read fail
// as the change (Changed), not as the text's fault.
std::expected<DecodedSource, FileDecodeFailure> read_file_decoded(const std::string& path,
                                                                  std::optional<std::string_view> label);

// A file's text as `read_file_decoded` gives it, without a leading mark: its
// bytes themselves, mapped where `map_file_bytes` maps them, when they are the
// text as they stand (plain UTF-8, checked once here, with no mark), else the
// decoded text. A mapped file that only grew while it was checked is read
// again (see `read_text_again`).
struct SourceText {
    SourceBytes text;
    std::string encoding;
    std::uint64_t replaced = 0;
};
std::expected<SourceText, FileDecodeFailure> read_file_text(const std::string& path,
                                                            std::optional<std::string_view> label);

// The file of a mapping read again into a string, as `read_file_bytes` reads
// it (one state of a file being appended to), and decoded as `read_file_text`
// decodes a text it does not map; a mapping of bytes that are no text gives
// them as read. The mapping goes first, so the file is never held twice.
std::expected<SourceText, FileDecodeFailure> read_text_again(SourceBytes mapped);

// What `read` makes of a file's text, once the text is found to have stood
// while it was read: where it is a mapping whose file only grew meanwhile
// (see `SourceBytes::standing`), what `read` made goes, `text` becomes the
// file read again, and `read` makes it once more from that. `read` takes the
// text and answers an expected; `fail` makes its error from the text's failure.
template <class Read, class Fail>
auto read_standing(SourceText& text, Read read, Fail fail) -> std::invoke_result_t<Read&, SourceText&> {
    using Made = std::invoke_result_t<Read&, SourceText&>;
    std::optional<Made> made(std::in_place, read(text));
    const std::expected<SourceBytes::Standing, FileReadError> standing = text.text.standing();
    if (!standing) return Made(std::unexpect, fail(FileDecodeFailure(standing.error())));
    if (*standing == SourceBytes::Standing::Intact) return std::move(*made);
    made.reset();
    std::expected<SourceText, FileDecodeFailure> again = read_text_again(std::move(text.text));
    if (!again) return Made(std::unexpect, fail(again.error()));
    text = std::move(*again);
    return read(text);
}

// Takes one leading U+FEFF off a decoded text, as text readers want it.
void remove_byte_order_mark(std::string& text);

}  // namespace tolvo
