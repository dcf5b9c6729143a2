#include "core/url/url.h"
#include "text/readers/html/html_text.h"

namespace tolvo {

namespace {

// The page's own address is its one canonical link; the base of its relative links is its
// base element's href, read against that address when there is one. (The model keeps its own
// address as `base_url` and the preferred base of links as `canonical_url`.)
void set_page_urls(TextModel& model, const DocumentMeta& meta, const html::HtmlDocument& doc) {
    const std::optional<Value> canonical = meta_entry_value(meta.entries, "canonical");
    const std::string* address = canonical && canonical->is_text() ? &canonical->as_text() : nullptr;
    if (address) model.set_base_url(*address);
    const std::optional<std::string> base = html_base_href(doc);
    if (!base) return;
    if (address) {
        if (const std::optional<Url> page = parse_url(*address)) {
            if (const std::optional<Url> resolved = parse_url(*base, &*page)) {
                model.set_canonical_url(serialize_url(*resolved));
                return;
            }
        }
    }
    model.set_canonical_url(*base);
}

}  // namespace

std::vector<DraftBlock> read_html_drafts(std::string_view text, html::Markup markup) {
    return walk_html_body(html::read_html_document(text, markup));
}

TextModel read_html_text(std::string_view text) {
    const html::HtmlDocument doc = html::read_html_document(text);
    TextModel model = TextModel::build(walk_html_body(doc));
    DocumentMeta meta = read_html_meta(doc);
    set_page_urls(model, meta, doc);
    model.set_meta(std::move(meta));
    return model;
}

}  // namespace tolvo
