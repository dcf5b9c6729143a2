#include "core/text/ascii_case.h"
#include "core/text/white_space.h"
#include "services/mail/message.h"

namespace tolvo::mail {

namespace {

// The header's lines with continuation lines joined to the line they continue.
std::vector<std::string> unfolded_lines(std::string_view header) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= header.size()) {
        std::size_t end = header.find('\n', start);
        if (end == std::string_view::npos) end = header.size();
        std::string_view line = header.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        start = end + 1;
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !lines.empty()) {
            lines.back() += ' ';
            lines.back() += trim_white_space(line);
        } else {
            lines.emplace_back(line);
        }
    }
    return lines;
}

}  // namespace

std::optional<std::string> sniff_mail_charset(std::optional<std::string_view>, std::string_view bytes) {
    std::size_t end = bytes.find("\n\n");
    if (end == std::string_view::npos) end = bytes.find("\r\n\r\n");
    const std::string header = decode_with_label(bytes.substr(0, end), "utf-8").value_or(std::string());
    for (const std::string& line : unfolded_lines(header)) {
        const std::string lower = ascii_lower(line);
        if (!lower.starts_with("content-type:")) continue;
        const std::size_t at = lower.find("charset=");
        if (at == std::string::npos) return std::nullopt;
        std::string_view label = trim_white_space(std::string_view(line).substr(at + 8));
        while (!label.empty() && label.front() == '"') label.remove_prefix(1);
        while (!label.empty() && label.back() == '"') label.remove_suffix(1);
        label = trim_white_space(label.substr(0, label.find_first_of("; \"")));
        if (label.empty()) return std::nullopt;
        return std::string(label);
    }
    return std::nullopt;
}

DecodeOptions mail_decode_options(std::optional<std::string> label) {
    DecodeOptions options;
    options.label = std::move(label);
    options.sniffer = &sniff_mail_charset;
    return options;
}

DecodedSource decode_message_lenient(const DecodeOptions& options, std::string_view name, std::string_view bytes) {
    std::expected<DecodedSource, SourceDecodeError> decoded = decode_source_text(options, name, bytes);
    if (decoded) return std::move(*decoded);
    return decode_with_encoding(bytes, utf8_encoding(), EncodingChoice::Default);
}

}  // namespace tolvo::mail
