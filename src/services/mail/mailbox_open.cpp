#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/io/read_file.h"
#include "core/target/display_target.h"
#include "services/mail/mailbox.h"

namespace tolvo::mail {

namespace {

namespace fs = std::filesystem;

// A "From " line that starts a message: the first line of the file, or one
// after a blank line that carries the sender and a time of day, as every
// mbox writer puts them ("From sender Fri Jul  8 12:08:34 2011"). A body
// line that merely begins with "From " stays in its message.
bool is_separator(std::string_view bytes, std::size_t start, std::string_view line) {
    if (!line.starts_with("From ")) return false;
    if (start == 0) return true;
    const bool after_blank = bytes.substr(0, start).ends_with("\n\n") || bytes.substr(0, start).ends_with("\n\r\n");
    if (!after_blank) return false;
    for (std::size_t i = 5; i + 3 < line.size(); ++i) {
        const auto digit = [&](std::size_t at) { return line[at] >= '0' && line[at] <= '9'; };
        if (digit(i) && line[i + 1] == ':' && digit(i + 2) && digit(i + 3)) return true;
    }
    return false;
}

// A message's text: its slice without the separator line and one final line
// feed. A ">From " line stays as written: mbox writers differ on whether they
// quote body lines, so taking a ">" off would change the text of some files.
std::string mbox_message(std::string_view slice) {
    const std::size_t first_line = slice.find('\n');
    if (first_line == std::string_view::npos) return {};
    slice.remove_prefix(first_line + 1);
    if (slice.ends_with('\n')) slice.remove_suffix(1);
    return std::string(slice);
}

bool is_dir(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The regular files of one Maildir subdirectory, by the bytes of their names.
std::expected<std::vector<fs::path>, MaildirError> maildir_files(const fs::path& dir) {
    std::error_code error;
    fs::directory_iterator it(dir, error);
    if (error) return std::unexpected(MaildirError{system_error_text(error.value())});
    std::vector<fs::path> files;
    // Stepping with an error code: an entry the listing cannot report ends
    // nothing, and no exception leaves the reader.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        std::error_code kind_error;
        if (it->is_regular_file(kind_error)) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    return files;
}

}  // namespace

std::vector<std::string> split_mbox(std::string_view bytes) {
    std::vector<std::size_t> cuts;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        end = end == std::string_view::npos ? bytes.size() : end;
        if (is_separator(bytes, start, bytes.substr(start, end - start))) cuts.push_back(start);
        start = end + 1;
    }
    std::vector<std::string> messages;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const std::size_t end = i + 1 < cuts.size() ? cuts[i + 1] : bytes.size();
        messages.push_back(mbox_message(bytes.substr(cuts[i], end - cuts[i])));
    }
    return messages;
}

void MaildirAdapter::add(MailMessage message, MessageEncoding encoding) {
    messages_.push_back(std::move(message));
    encodings_.push_back(std::move(encoding));
}

std::expected<MaildirAdapter, MaildirError> MaildirAdapter::open(const std::string& path,
                                                                 const DecodeOptions& options) {
    MaildirAdapter adapter;
    const auto read_message = [&](std::string_view bytes, std::string_view name, MailMessage message)
        -> std::expected<void, MaildirError> {
        std::expected<DecodedSource, SourceDecodeError> decoded = decode_source_text(options, name, bytes);
        if (!decoded) return std::unexpected(MaildirError{std::string(name) + ": " + decoded.error().message()});
        ParsedMessage parsed = parse_message(decoded->text);
        message.headers = std::move(parsed.headers);
        message.body = std::move(parsed.body);
        adapter.add(std::move(message), MessageEncoding{std::move(decoded->encoding), decoded->replaced});
        return {};
    };

    if (is_dir(path)) {
        const fs::path root(path);
        if (!is_dir(root / "cur") && !is_dir(root / "new"))
            return std::unexpected(MaildirError{display_path(path) + " is neither a Maildir (cur/ + new/) nor an mbox file"});
        for (const char* sub : {"cur", "new"}) {
            if (!is_dir(root / sub)) continue;
            std::expected<std::vector<fs::path>, MaildirError> files = maildir_files(root / sub);
            if (!files) return std::unexpected(std::move(files.error()));
            for (const fs::path& file : *files) {
                // A file that cannot be read is an empty message, but one over the size cap
                // fails the mailbox as a whole mbox over it does: its text is not lost unsaid.
                std::expected<std::string, FileReadError> read = read_file_bytes(file.native(), source_size_cap());
                if (!read && read.error().kind == FileReadError::Kind::TooLarge)
                    return std::unexpected(MaildirError{display_path(file.native()) + ": " + read.error().message()});
                const std::string bytes = read ? std::move(*read) : std::string();
                const std::string file_name = file.filename().native();
                MailMessage message;
                message.key = decode_with_label(file_name.substr(0, file_name.find(':')), "utf-8").value_or("");
                message.path = file.native();
                message.in_new = std::string_view(sub) == "new";
                if (auto added = read_message(bytes, display_path(file.native()), std::move(message)); !added)
                    return std::unexpected(std::move(added.error()));
            }
        }
    } else {
        std::expected<std::string, FileReadError> bytes = read_file_bytes(path, source_size_cap());
        // A path that is no folder is read as an mbox file: say so, and which path, since
        // the message's "maildir: " names the reader of both kinds.
        if (!bytes)
            return std::unexpected(MaildirError{"reading the mbox file " + display_path(path) + ": " + bytes.error().message()});
        if (!bytes->starts_with("From "))
            return std::unexpected(MaildirError{display_path(path) + " is neither a Maildir (cur/ + new/) nor an mbox file"});
        std::vector<std::string> slices = split_mbox(*bytes);
        bytes->clear();
        for (std::size_t i = 0; i < slices.size(); ++i) {
            MailMessage message;
            message.key = std::to_string(i + 1);
            const std::string name = display_path(path) + ":" + message.key;
            if (auto added = read_message(slices[i], name, std::move(message)); !added)
                return std::unexpected(std::move(added.error()));
            std::string().swap(slices[i]);
        }
    }
    for (std::size_t i = 0; i < adapter.messages_.size(); ++i)
        if (const std::string* id = first_field(adapter.messages_[i].headers, "message-id"))
            adapter.message_ids_[std::string(bare_message_id(*id))] = i;
    return adapter;
}

}  // namespace tolvo::mail
