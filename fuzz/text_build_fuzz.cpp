// The text model: the first byte picks plain text or drafts made from the
// bytes; the built model is asked, for every node, its children, path,
// properties, traits, metadata, links and value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/model/model.h"

namespace {

using namespace tolvo;

// Reads drafts out of the bytes: a byte picks the draft, then its fields.
class DraftReader {
public:
    explicit DraftReader(std::string_view bytes) : bytes_(bytes) {}
    bool done() const { return at_ >= bytes_.size(); }

    std::uint8_t byte() { return done() ? 0 : static_cast<std::uint8_t>(bytes_[at_++]); }
    std::uint32_t small() { return byte() % 24; }
    std::string text() {
        const std::size_t wanted = byte() % 16;
        const std::size_t n = std::min(wanted, bytes_.size() - std::min(at_, bytes_.size()));
        std::string out(bytes_.substr(at_, n));
        at_ += n;
        return out;
    }
    std::optional<std::string> maybe_text() {
        if (byte() & 1) return text();
        return std::nullopt;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out(byte() % 4);
        for (std::string& t : out) t = text();
        return out;
    }
    AttrList attrs() {
        AttrList out(byte() % 3);
        for (auto& [name, value] : out) {
            static constexpr std::string_view kNames[] = {"prosopon", "kind", "value", "scheme", "sent_id", "x"};
            name = std::string(kNames[byte() % 6]);
            value = text();
        }
        return out;
    }

    DraftBlock draft() {
        switch (byte() % 25) {
            case 0: return draft::Heading{static_cast<std::uint8_t>(byte() % 7), text()};
            case 1: return draft::Paragraph{text()};
            case 2: return draft::Speech{(byte() & 1) != 0, text(), text()};
            case 3: return draft::DialogueLine{text(), texts(), attrs()};
            case 4: return draft::Span{small(), small(), text(), texts(), attrs()};
            case 5: return draft::HiddenSpan{text(), text(), texts(), attrs()};
            case 6: return draft::Milestone{(byte() & 1) ? kAtEnd : small(), text(), text()};
            case 7: return draft::Attrs{attrs()};
            case 8: return draft::Analysis{small(), small(), maybe_text(), {}};
            case 9: return draft::SentenceMark{small(), small(), text()};
            case 10: return draft::Character{maybe_text(), text(), text(), texts()};
            case 11: return draft::Classes{texts()};
            case 12: return draft::Text{text()};
            case 13: {
                std::optional<std::string> title = maybe_text();
                switch (byte() % 7) {
                    case 0: return draft::Open{title, container::Blockquote{}};
                    case 1: return draft::Open{title, container::UnorderedList{}};
                    case 2: return draft::Open{title, container::OrderedList{byte()}};
                    case 3: return draft::Open{title, container::Item{}};
                    case 4: return draft::Open{title, container::Note{text(), (byte() & 1) != 0, static_cast<std::uint8_t>(byte() % 4)}};
                    case 5: return draft::Open{title, container::Entry{byte(), maybe_text()}};
                    default: return draft::Open{title, container::Sense{}};
                }
            }
            case 14: return draft::Close{maybe_text()};
            case 15: return draft::Verbatim{maybe_text(), text()};
            case 16: {
                const std::uint8_t kind = byte();
                return draft::Callout{static_cast<std::uint8_t>(kind & 0x80 ? kNoteKindOpen : kind % 3), (byte() & 1) != 0,
                                      (byte() & 1) ? std::optional<std::uint32_t>(small()) : std::nullopt, text()};
            }
            case 17: return draft::IndexMark{text()};
            case 18: return draft::Ref{static_cast<std::uint8_t>(byte() % 2), maybe_text(), text()};
            case 19: return draft::Anchor{text()};
            case 20: return draft::Cit{maybe_text(), text()};
            case 21: return draft::Bib{maybe_text(), text(), text(), attrs()};
            case 22: return draft::Id{text()};
            case 23: {
                draft::Verse verse{maybe_text(), maybe_text(), {}};
                verse.strophes.resize(byte() % 3);
                for (auto& strophe : verse.strophes) strophe = texts();
                return verse;
            }
            default: {
                draft::Table table{maybe_text(), std::nullopt, {}};
                if (byte() & 1) table.header = texts();
                table.rows.resize(byte() % 3);
                for (auto& row : table.rows)
                    for (std::string& cell : texts()) row.push_back(DraftCell::plain(cell));
                return table;
            }
        }
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

void ask(const TextModel& model) {
    static constexpr std::string_view kNames[] = {"text", "body", "title", "href", "link", "cite", "ord",
                                                  "anchor", "target", "prosopon", "tags", "id"};
    static constexpr std::string_view kKeys[] = {"n", "at", "end", "lang", "form", "level", "genus", "resolved"};
    for (NodeId node = 0; node < model.blocks.size(); ++node) {
        (void)model.children(node);
        (void)model.parent(node);
        (void)model.name(node);
        (void)model.text_node_path(node);
        (void)model.traits(node);
        (void)model.default_value(node);
        (void)model.links(node);
        (void)model.backlinks(node);
        (void)model.resolve(node, "target", std::nullopt);
        (void)model.resolve(node, "target", "block");
        (void)model.resolve_all(node, "target", std::nullopt);
        for (std::string_view name : kNames) (void)model.property(node, name);
        for (std::string_view key : kKeys) (void)model.metadata(node, key);
    }
    (void)model.prose_order();
    (void)model.tiered_blocks();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        TextModel model = TextModel::from_plain_text(bytes);
        model.set_source_name("page.html");
        ask(model);
        return 0;
    }
    DraftReader reader(bytes);
    std::vector<DraftBlock> drafts;
    while (!reader.done() && drafts.size() < 4096) drafts.push_back(reader.draft());
    TextModel model = TextModel::build(std::move(drafts));
    if (data[0] & 2) model.set_base_url("https://ex.org/dir/");
    ask(model);
    return 0;
}
