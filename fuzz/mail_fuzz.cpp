// The message reader over arbitrary bytes: the bytes split as an mbox file,
// and each message (and the whole input) decoded by its declared charset and
// parsed, every header value read as a date and as message-id pieces; the
// same bytes read as IMAP LIST, SEARCH and FETCH replies. Parsing never fails, so
// the checks are that nothing crashes and that what comes out holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/encoding/encoding.h"
#include "services/mail/imap.h"
#include "services/mail/mailbox.h"
#include "services/mail/message.h"

namespace {

void read_message(std::string_view bytes) {
    using namespace tolvo::mail;
    const tolvo::DecodeOptions options = mail_decode_options(std::nullopt);
    const tolvo::DecodedSource decoded = decode_message_lenient(options, "fuzz", bytes);
    if (!tolvo::is_utf8(decoded.text)) std::abort();
    const ParsedMessage message = parse_message(decoded.text);
    if (message.body.size() > decoded.text.size()) std::abort();
    for (const auto& [name, value] : message.headers) {
        if (!tolvo::is_utf8(name) || !tolvo::is_utf8(value)) std::abort();
        for (const char c : name)
            if (c >= 'A' && c <= 'Z') std::abort();
        if (const std::optional<MailDate> date = parse_mail_date(value)) {
            if (date->offset < -6039 || date->offset > 6039) std::abort();
        }
        for (std::string_view piece : message_id_pieces(value))
            if (!piece.empty() && (piece.front() == '<' || piece.back() == '>')) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    read_message(bytes);
    for (const std::string& message : tolvo::mail::split_mbox(bytes)) {
        if (message.size() > bytes.size()) std::abort();
        read_message(message);
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        if (std::optional<std::string> folder = tolvo::mail::parse_list_line(bytes.substr(start, end - start)))
            (void)tolvo::mail::encode_folder(*folder);
        start = end + 1;
    }
    (void)tolvo::mail::parse_search_reply(bytes);
    std::size_t fetched = 0;
    for (const std::string_view section : {"HEADER", ""}) {
        fetched = 0;
        for (const tolvo::mail::FetchedSection& part : tolvo::mail::parse_fetched_sections(bytes, section)) {
            fetched += part.bytes.size();
            if (fetched > bytes.size()) std::abort();
        }
    }
    return 0;
}
