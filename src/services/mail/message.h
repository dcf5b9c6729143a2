// The one reader of RFC 822 messages that the local mailboxes and IMAP share:
// the charset a message declares, its decoding, its header fields with their
// encoded words (RFC 2047) decoded, its body, and the date of a date field.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/encoding/encoding.h"

namespace tolvo::mail {

// Header fields in message order: names lower-cased in ASCII, values unfolded,
// trimmed and with their encoded words decoded. A repeated field gives
// several pairs.
using HeaderFields = std::vector<std::pair<std::string, std::string>>;

struct ParsedMessage {
    HeaderFields headers;
    std::string body;  // the text after the blank line that ends the header, as it stands
};

// Splits a decoded message at the first "\r\n\r\n" or "\n\n", whichever comes
// first, and reads the header fields before it. Never fails: lines without a
// colon are dropped, and a text without a blank line is all header.
ParsedMessage parse_message(std::string_view text);

// The value of the first field of that exact (lower-case) name.
const std::string* first_field(const HeaderFields& headers, std::string_view name);

// The encoded words of one field value decoded; a word that does not decode
// stays as written, and white space between two decoded words goes.
std::string decode_encoded_words(std::string_view value);

// The charset label the message's own Content-Type field declares; the
// sniffer that local mailboxes and IMAP decode messages with.
std::optional<std::string> sniff_mail_charset(std::optional<std::string_view> name, std::string_view bytes);

// Decoding settings for messages: the target's label, else a byte-order mark,
// else the declared charset, else UTF-8.
DecodeOptions mail_decode_options(std::optional<std::string> label);

// A message's bytes as text, decoded as the options choose; a message that
// does not decode so is decoded as UTF-8 with U+FFFD for what is malformed
// (the replacement count tells it), so that nothing of it is lost.
DecodedSource decode_message_lenient(const DecodeOptions& options, std::string_view name, std::string_view bytes);

struct MailDate {
    std::int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
    std::int16_t offset = 0;   // minutes east of UTC
};

// "[Day,] D Mon YYYY HH:MM[:SS] [ZONE]": the day 1 to 31, the year 0 to 9999
// as written (two digits are not widened), a zone of sign and HHMM, any other
// zone UTC. None for anything else.
std::optional<MailDate> parse_mail_date(std::string_view text);

// The pieces of a message-id list (in-reply-to, references) without their
// angle brackets, split at runs of white space.
std::vector<std::string_view> message_id_pieces(std::string_view value);

// A message id without all of its leading "<" and trailing ">".
std::string_view bare_message_id(std::string_view id);

}  // namespace tolvo::mail
