#include <charconv>

#include "files/objstore/pages.h"
#include "formats/xml/reader.h"
#include "unicode/utf8_text.h"

namespace tolvo::objstore {

namespace {

enum class Dialect : bool { S3, Azure };

std::string xml_pages_less_final_slash(std::string text) {
    if (text.ends_with('/')) text.pop_back();
    return text;
}

// What the text of an element that just ended means, by its name and its
// parent's name.
void take_text(Dialect dialect, std::string_view name, std::string_view parent, std::string& text,
               ListedObject& current, ListingPage& page) {
    if (dialect == Dialect::S3) {
        if (parent == "Contents") {
            if (name == "Key") current.key = std::move(text);
            else if (name == "Size") current.size = parse_size(text);
            else if (name == "LastModified") current.updated = std::move(text);
        } else if (parent == "CommonPrefixes" && name == "Prefix") {
            page.prefixes.push_back(xml_pages_less_final_slash(std::move(text)));
        }
        if (name == "NextContinuationToken" && !text.empty()) page.next_token = std::move(text);
        return;
    }
    if (name == "Name" && parent == "Blob") current.key = std::move(text);
    else if (name == "Name" && parent == "BlobPrefix") page.prefixes.push_back(xml_pages_less_final_slash(std::move(text)));
    else if (name == "Last-Modified" && parent == "Properties") current.updated = std::move(text);
    else if (name == "Content-Length" && parent == "Properties") current.size = parse_size(text);
    else if (name == "NextMarker" && !text.empty()) page.next_token = std::move(text);
}

// The end of an object's element: S3 keeps keys that name objects, Azure
// every blob, its name as given.
void end_object(Dialect dialect, ListedObject& current, ListingPage& page) {
    const bool keep = dialect == Dialect::Azure || (!current.key.empty() && !current.key.ends_with('/'));
    if (keep) page.objects.push_back(std::move(current));
    current = ListedObject{};
}

std::expected<ListingPage, std::string> read_xml_page(std::string_view body, Dialect dialect) {
    const std::string_view failure = dialect == Dialect::S3 ? "listing: " : "listing XML: ";
    const std::string_view object_element = dialect == Dialect::S3 ? "Contents" : "Blob";
    // A page that is not a listing (a proxy's sign-in page in XHTML, another service's
    // document) is refused rather than read as an empty bucket.
    const std::string_view root_element = dialect == Dialect::S3 ? "ListBucketResult" : "EnumerationResults";
    bool rooted = false;
    const auto check_root = [&](std::string_view name) -> std::optional<std::string> {
        if (rooted) return std::nullopt;
        const std::size_t colon = name.find(':');
        if ((colon == std::string_view::npos ? name : name.substr(colon + 1)) == root_element) return std::nullopt;
        return std::string(failure) + "the reply is no bucket listing: its root element is <" + std::string(name) +
               ">, not <" + std::string(root_element) + ">";
    };
    xml::Reader reader(body);
    std::vector<std::string_view> open;
    std::string text;
    ListedObject current;
    ListingPage page;
    xml::Event event;
    while (true) {
        if (!reader.next(event)) return std::unexpected(std::string(failure) + reader.error().text());
        switch (event.kind) {
            case xml::EventKind::StartTag:
                if (std::optional<std::string> refusal = check_root(event.name)) return std::unexpected(std::move(*refusal));
                open.push_back(event.name);
                text.clear();
                rooted = true;
                break;
            case xml::EventKind::EmptyTag:
                if (std::optional<std::string> refusal = check_root(event.name)) return std::unexpected(std::move(*refusal));
                rooted = true;
                break;
            case xml::EventKind::Text: xml::append_normalised_text(text, event.text); break;
            case xml::EventKind::CData: text.append(event.text); break;
            case xml::EventKind::Reference:
                if (event.name.empty()) {
                    append_utf8(text, event.code_point);
                } else if (const std::optional<char> c = xml::predefined_entity(event.name)) {
                    text.push_back(*c);
                } else {
                    reader.fail("unknown entity reference '&" + std::string(event.name) + ";'", event.at);
                    return std::unexpected(std::string(failure) + reader.error().text());
                }
                break;
            case xml::EventKind::EndTag: {
                const std::string_view parent = open.size() >= 2 ? open[open.size() - 2] : std::string_view();
                if (event.name == object_element) end_object(dialect, current, page);
                else take_text(dialect, event.name, parent, text, current, page);
                open.pop_back();
                text.clear();
                break;
            }
            case xml::EventKind::End:
                if (!open.empty() || !rooted) {
                    reader.fail(rooted ? "unclosed element '<" + std::string(open.back()) + ">'" : "no root element",
                                body.size());
                    return std::unexpected(std::string(failure) + reader.error().text());
                }
                return page;
        }
    }
}

}  // namespace

std::optional<std::int64_t> parse_size(std::string_view text) {
    const bool plus = text.starts_with('+');
    if (plus) text.remove_prefix(1);
    if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::expected<ListingPage, std::string> read_s3_page(std::string_view body) { return read_xml_page(body, Dialect::S3); }

std::expected<ListingPage, std::string> read_azure_page(std::string_view body) {
    return read_xml_page(body, Dialect::Azure);
}

}  // namespace tolvo::objstore
