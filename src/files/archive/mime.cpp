#include "files/archive/mime.h"

#include <utility>

#include "core/codec/base_encoding.h"
#include "core/text/ascii_case.h"
#include "core/text/white_space.h"
#include "files/archive/readers.h"

namespace tolvo {

namespace {

using Header = std::vector<std::pair<std::string, std::string>>;

std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

const std::string* header_field(const Header& header, std::string_view name) {
    for (const auto& [key, value] : header)
        if (key == name) return &value;
    return nullptr;
}

Header parse_header(std::string_view block) {
    Header header;
    const std::string text = lossy_utf8(block);
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t nl = text.find('\n', at);
        std::string_view line = std::string_view(text).substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if ((line.starts_with(' ') || line.starts_with('\t')) && !header.empty()) {
            header.back().second += ' ';
            header.back().second += trimmed(line);
        } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            header.emplace_back(ascii_lower(trimmed(line.substr(0, colon))), trimmed(line.substr(colon + 1)));
        }
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return header;
}

// A delimiter line is the delimiter, then "--" for the closing one, then
// only blanks: a nested boundary that merely begins with this one is no
// delimiter of it.
enum class LineKind : std::uint8_t { Other, Delimiter, Closing };

LineKind delimiter_kind(std::string_view line, std::string_view delimiter) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with(delimiter)) return LineKind::Other;
    std::string_view rest = line.substr(delimiter.size());
    const bool closing = rest.starts_with("--");
    if (closing) rest.remove_prefix(2);
    for (char c : rest)
        if (c != ' ' && c != '\t') return LineKind::Other;
    return closing ? LineKind::Closing : LineKind::Delimiter;
}

std::vector<std::string_view> split_multipart(std::string_view body, std::string_view boundary) {
    const std::string delimiter = "--" + std::string(boundary);
    std::vector<std::string_view> parts;
    std::optional<std::size_t> part_start;
    std::size_t at = 0;
    while (at <= body.size()) {
        const std::size_t nl = body.find('\n', at);
        const std::size_t line_end = nl == std::string_view::npos ? body.size() : nl;
        const LineKind kind = delimiter_kind(body.substr(at, line_end - at), delimiter);
        if (kind != LineKind::Other) {
            if (part_start) {
                std::size_t end = at;
                if (end > *part_start && body[end - 1] == '\n') {
                    --end;
                    if (end > *part_start && body[end - 1] == '\r') --end;
                }
                parts.push_back(body.substr(*part_start, end - std::min(end, *part_start)));
            }
            if (kind == LineKind::Closing) return parts;
            part_start = nl == std::string_view::npos ? body.size() : nl + 1;
        }
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    if (part_start) parts.push_back(body.substr(std::min(*part_start, body.size())));
    return parts;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int hex_value(char c) {
    if (c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
}

}  // namespace

std::string quoted_printable_decode(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r' || c == '\n') {
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
            out += c;
        } else if (c == '=' && i + 1 < body.size() && body[i + 1] == '\n') {
            i += 1;
        } else if (c == '=' && i + 2 < body.size() && body[i + 1] == '\r' && body[i + 2] == '\n') {
            i += 2;
        } else if (c == '=' && i + 2 < body.size() && is_hex(body[i + 1]) && is_hex(body[i + 2])) {
            out += static_cast<char>(hex_value(body[i + 1]) * 16 + hex_value(body[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> mime_header_param(std::string_view value, std::string_view name) {
    std::size_t at = value.find(';');
    while (at != std::string_view::npos) {
        const std::size_t next = value.find(';', at + 1);
        const std::string_view piece = value.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
        at = next;
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) continue;
        if (ascii_lower(trim_white_space(piece.substr(0, eq))) != ascii_lower(name)) continue;
        std::string_view result = trim_white_space(piece.substr(eq + 1));
        while (result.starts_with('"')) result.remove_prefix(1);
        while (result.ends_with('"')) result.remove_suffix(1);
        return std::string(result);
    }
    return std::nullopt;
}

void parse_mime_entity(std::string_view bytes, std::vector<MimePart>& parts, std::size_t depth) {
    while (!bytes.empty() && (bytes.front() == '\r' || bytes.front() == '\n')) bytes.remove_prefix(1);
    if (bytes.empty()) return;
    std::size_t end = std::string_view::npos;
    for (std::size_t nl = bytes.find('\n'); nl != std::string_view::npos; nl = bytes.find('\n', nl + 1)) {
        if (nl + 1 < bytes.size() && bytes[nl + 1] == '\n') {
            end = nl;
            break;
        }
        if (nl + 2 < bytes.size() && bytes[nl + 1] == '\r' && bytes[nl + 2] == '\n') {
            end = nl;
            break;
        }
    }
    if (end == std::string_view::npos) return;
    const Header header = parse_header(bytes.substr(0, end));
    std::size_t body_at = end + 1;
    if (bytes[body_at] == '\r') ++body_at;
    ++body_at;
    const std::string_view body = bytes.substr(body_at);
    const std::string* content_type = header_field(header, "content-type");
    if (content_type != nullptr && depth < MAX_MIME_DEPTH) {
        if (std::optional<std::string> boundary = mime_header_param(*content_type, "boundary")) {
            for (std::string_view part : split_multipart(body, *boundary)) parse_mime_entity(part, parts, depth + 1);
            return;
        }
    }
    MimePart part;
    const std::string* encoding = header_field(header, "content-transfer-encoding");
    const std::string transfer = encoding != nullptr ? ascii_lower(*encoding) : "";
    if (transfer == "base64") part.body = base64_decode(lossy_utf8(body)).value_or("");
    else if (transfer == "quoted-printable") part.body = quoted_printable_decode(body);
    else part.body = std::string(body);
    if (const std::string* v = header_field(header, "content-location")) part.location = *v;
    if (const std::string* v = header_field(header, "content-id")) part.content_id = *v;
    if (content_type != nullptr) {
        part.media_type = ascii_lower(trim_white_space(std::string_view(*content_type).substr(0, content_type->find(';'))));
        part.charset = mime_header_param(*content_type, "charset");
    }
    parts.push_back(std::move(part));
}

std::string mhtml_part_name(const MimePart& part, std::size_t position) {
    std::string name;
    bool from_location = false;
    if (part.location && !part.location->empty()) {
        std::string_view loc = *part.location;
        loc = loc.substr(0, loc.find_first_of("?#"));
        if (const std::size_t scheme = loc.find("://"); scheme != std::string_view::npos) loc.remove_prefix(scheme + 3);
        else if (const std::size_t colon = loc.find(':'); colon != std::string_view::npos) loc.remove_prefix(colon + 1);
        while (loc.starts_with('/')) loc.remove_prefix(1);
        name = std::string(loc);
        from_location = true;
    } else if (part.content_id && !part.content_id->empty()) {
        std::string_view id = *part.content_id;
        while (id.starts_with('<') || id.starts_with('>')) id.remove_prefix(1);
        while (id.ends_with('<') || id.ends_with('>')) id.remove_suffix(1);
        name = std::string(id);
    } else {
        name = "part-" + std::to_string(position + 1);
    }
    if (name.empty() || name.ends_with('/')) name += "index";
    if (from_location) {
        const std::size_t slash = name.rfind('/');
        if (name.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos) return name;
    }
    static constexpr std::pair<std::string_view, std::string_view> kExtensions[] = {
        {"text/html", "html"},      {"application/xhtml+xml", "html"}, {"text/css", "css"},
        {"text/javascript", "js"},  {"application/javascript", "js"},  {"text/xml", "xml"},
        {"application/xml", "xml"}, {"application/json", "json"},      {"text/plain", "txt"},
        {"image/png", "png"},       {"image/gif", "gif"},              {"image/jpeg", "jpg"},
        {"image/svg+xml", "svg"},
    };
    if (part.media_type)
        for (const auto& [type, extension] : kExtensions)
            if (*part.media_type == type) return name + "." + std::string(extension);
    return name;
}

}  // namespace tolvo
