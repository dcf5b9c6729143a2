// Character markers, inline verses and notes inside one USFM text. A
// marker's content runs to its closing marker; the converters recurse into
// it under the shared nesting guard.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/scripture/scripture.h"
#include "libs/vemra/import/usfm/usfm.h"
#include "libs/vemra/import/xml/converting.h"
#include "libs/vemra/text/helpers.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

VemraError usfm_error(std::string detail) { return import_error(Importer::Usfm, std::move(detail)); }

bool is_note(std::string_view name) { return name == "f" || name == "x" || name == "fe"; }

bool is_word_marker(std::string_view name) {
    return name == "w" || name == "wh" || name == "wg" || name == "wa" || name == "rb";
}

bool starts_segment(std::string_view name) {
    static constexpr std::array<std::string_view, 11> kSegments{"fr", "xo", "ft", "xt",  "fk", "fq",
                                                                "fl", "xq", "xk", "fqa", "xta"};
    for (std::string_view segment : kSegments) {
        if (segment == name) return true;
    }
    return false;
}

// A marker after its backslash: a "+" of a nested marker, the name, and
// where the text after the name starts.
struct Marker {
    bool nested = false;
    std::string name;
    std::size_t after = 0;
    // A closer ("\nd*") whose opener's content did not hold it: nothing opens.
    bool stray_closer = false;
};

Marker read_marker(std::string_view text, std::size_t backslash) {
    Marker marker;
    std::size_t at = backslash + 1;
    if (at < text.size() && text[at] == '+') {
        marker.nested = true;
        ++at;
    }
    marker.name = take_ascii_alnum(text.substr(at));
    at += marker.name.size();
    if (!marker.name.empty() && at < text.size() && text[at] == '*') {
        marker.stray_closer = true;
        ++at;
    }
    marker.after = at;
    return marker;
}

struct Closed {
    bool found = false;
    std::size_t content_end = 0;  // where the closing marker starts
    std::size_t after = 0;        // just past it
};

// The first closing marker of the name from `start`: "\+name*" first for a
// nested marker, then "\name*".
Closed find_closer(std::string_view text, std::size_t start, const Marker& marker) {
    auto search = [&](const std::string& closer) -> Closed {
        std::size_t at = text.find(closer, start);
        if (at == std::string_view::npos) return {};
        return {true, at, at + closer.size()};
    };
    if (marker.nested) {
        if (Closed closed = search("\\+" + marker.name + "*"); closed.found) return closed;
    }
    return search("\\" + marker.name + "*");
}

void flush_buffer(std::string& buffer, std::vector<EndoNode>& nodes) {
    if (!buffer.empty()) nodes.push_back(EndoNode{endo::Text{std::move(buffer)}});
    buffer.clear();
}

// A note's body without its caller: one character followed by white space.
std::string_view without_caller(std::string_view body) {
    body = trim_white_space(body);
    if (body.empty() || body[0] == '\\') return body;
    std::size_t i = 0;
    next_code_point(body, i);
    std::size_t first = i;
    if (i >= body.size() || !is_white_space(next_code_point(body, i))) return body;
    return trim_leading_white_space(body.substr(first));
}

struct Segment {
    std::optional<std::string> marker;
    std::string text;
};

Result<std::vector<Segment>> note_segments(std::string_view body) {
    std::vector<Segment> segments(1);
    std::size_t at = 0;
    while (at < body.size()) {
        std::size_t backslash = body.find('\\', at);
        segments.back().text += body.substr(at, backslash == std::string_view::npos ? backslash : backslash - at);
        if (backslash == std::string_view::npos) break;
        Marker marker = read_marker(body, backslash);
        if (marker.stray_closer) {
            at = marker.after;
        } else if (starts_segment(marker.name)) {
            segments.push_back(Segment{marker.name, ""});
            at = marker.after < body.size() && body[marker.after] == ' ' ? marker.after + 1 : marker.after;
        } else {
            Closed closed = find_closer(body, marker.after, marker);
            if (!closed.found) return std::unexpected(usfm_error("unterminated \\" + marker.name + " in a note"));
            segments.back().text += body.substr(backslash, closed.after - backslash);
            at = closed.after;
        }
    }
    return segments;
}

Result<std::vector<EndoNode>> convert_usfm_note(std::string_view body) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Usfm));
    auto segments = note_segments(body);
    if (!segments) return std::unexpected(segments.error());
    std::vector<EndoNode> nodes;
    for (const Segment& segment : *segments) {
        std::string_view text = trim_white_space(segment.text);
        if (text.empty()) continue;
        auto converted = convert_usfm_inline(text);
        if (!converted) return std::unexpected(converted.error());
        if (segment.marker == "fr" || segment.marker == "xo") {
            nodes.push_back(phrase(*segment.marker, std::move(*converted)));
            continue;
        }
        if (!nodes.empty()) nodes.push_back(EndoNode{endo::Text{" "}});
        append_endo_nodes(nodes, std::move(*converted));
    }
    return nodes;
}

// The nodes a character marker gives for its content; the text buffer takes
// the plain words of word markers.
Result<void> convert_marker(const std::string& name, std::string_view content, std::vector<EndoNode>& nodes,
                            std::string& buffer) {
    if (is_note(name)) {
        auto body = convert_usfm_note(without_caller(content));
        if (!body) return std::unexpected(body.error());
        nodes.push_back(EndoNode{endo::SimSpan{"^", std::move(*body), {name}, std::nullopt, 1}});
        return {};
    }
    if (is_word_marker(name)) {
        std::string_view word = content.substr(0, content.find('|'));
        if (word.find('\\') == std::string_view::npos) {
            buffer += word;
            return {};
        }
        auto converted = convert_usfm_inline(word);
        if (!converted) return std::unexpected(converted.error());
        append_endo_nodes(nodes, std::move(*converted));
        return {};
    }
    if (name == "va" || name == "ca" || name == "vp") return {};
    auto converted = convert_usfm_inline(trim_white_space(content));
    if (!converted) return std::unexpected(converted.error());
    if (name == "wj") converted->insert(converted->begin(), make_slug_monosim("?:", kWordsOfChristSpeaker));
    nodes.push_back(phrase(name, std::move(*converted)));
    return {};
}

}  // namespace

std::optional<std::size_t> usfm_milestone_end(std::string_view text, std::size_t backslash) {
    std::size_t at = backslash + 1;
    const std::string name = take_ascii_alnum(text.substr(at));
    if (name.empty()) return std::nullopt;
    at += name.size();
    const std::string_view after = text.substr(at);
    if (after.starts_with("\\*")) return at + 2;
    if (!after.starts_with("-s") && !after.starts_with("-e")) return std::nullopt;
    at += 2;
    // The attributes run to the milestone's "\*", before any other marker;
    // without one the milestone ends at its name, and the text after it stays.
    const std::size_t next = text.find('\\', at);
    return next != std::string_view::npos && text.substr(next).starts_with("\\*") ? next + 2 : at;
}

std::expected<std::vector<EndoNode>, VemraError> convert_usfm_inline(std::string_view text) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Usfm));
    std::vector<EndoNode> nodes;
    std::string buffer;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t backslash = text.find('\\', at);
        buffer += text.substr(at, backslash == std::string_view::npos ? backslash : backslash - at);
        if (backslash == std::string_view::npos) break;
        if (std::optional<std::size_t> end = usfm_milestone_end(text, backslash)) {
            at = *end;
            continue;
        }
        Marker marker = read_marker(text, backslash);
        if (marker.name.empty()) return std::unexpected(usfm_error("unexpected inline marker \\"));
        if (marker.stray_closer) {
            at = marker.after;
            continue;
        }
        std::size_t start = marker.after < text.size() && text[marker.after] == ' ' ? marker.after + 1 : marker.after;
        if (marker.name == "v") {
            std::string number = take_non_whitespace(text.substr(start));
            at = text.size() - trim_leading_white_space(text.substr(start + number.size())).size();
            std::string kept(trim_trailing_white_space(buffer));
            buffer.clear();
            flush_buffer(kept, nodes);
            if (!nodes.empty()) nodes.push_back(EndoNode{endo::Text{" "}});
            nodes.push_back(EndoNode{endo::Monosim{"|", std::move(number), {}, std::nullopt}});
            nodes.push_back(EndoNode{endo::Text{" "}});
            continue;
        }
        Closed closed = find_closer(text, start, marker);
        if (!closed.found && is_note(marker.name)) return std::unexpected(usfm_error("unterminated \\" + marker.name));
        if (!closed.found) closed = {false, text.size(), text.size()};
        flush_buffer(buffer, nodes);
        auto converted = convert_marker(marker.name, text.substr(start, closed.content_end - start), nodes, buffer);
        if (!converted) return std::unexpected(converted.error());
        at = closed.after;
    }
    flush_buffer(buffer, nodes);
    return nodes;
}

}  // namespace tolvo::vemra
