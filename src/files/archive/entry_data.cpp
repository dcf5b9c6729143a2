#include "files/archive/entry_data.h"

#include "core/interrupt/interrupt.h"

namespace tolvo {

std::string archive_text(struct archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "damaged archive";
}

std::expected<std::string, std::string> read_entry_data(struct archive* a, struct archive_entry* entry,
                                                        std::uint64_t declared, std::string_view name) {
    if (archive_entry_is_encrypted(entry) != 0)
        return std::unexpected(std::string(name) + ": " + std::string(kEncryptedEntry));
    std::string content;
    content.reserve(static_cast<std::size_t>(declared));
    char buffer[1 << 16];
    for (;;) {
        // A buffer of decoding takes long enough to ask each time.
        if (interrupt_requested()) return std::unexpected(std::string(kInterruptedText));
        const la_ssize_t got = archive_read_data(a, buffer, sizeof buffer);
        if (got < 0) return std::unexpected(archive_text(a));
        if (got == 0) return content;
        if (content.size() + static_cast<std::size_t>(got) > declared)
            return std::unexpected(std::string(name) + ": content longer than its header declares");
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace tolvo
