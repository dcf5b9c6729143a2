#include "formats/xml/decode.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/value/hash_keys.h"
#include "formats/xml/reader.h"
#include "core/text/white_space.h"

namespace tolvo {

namespace {

// One field of an element being read; a repeated name gathers its values in `items` until the
// element closes, so collecting n children of one name stays linear.
struct Field {
    std::string name;
    Value value;
    std::vector<Value> items;
    bool repeated = false;
};

// Fields are found by a scan while an element has few, by an index once it has many.
constexpr std::size_t kScannedFields = 16;

struct Frame {
    std::vector<Field> fields;
    std::string text;
    std::unordered_map<std::string, std::size_t, KeyedTextHash, std::equal_to<>> index;

    Field* find(std::string_view name) {
        if (fields.size() <= kScannedFields) {
            for (Field& f : fields)
                if (f.name == name) return &f;
            return nullptr;
        }
        if (index.empty())
            for (std::size_t i = 0; i < fields.size(); ++i) index.emplace(fields[i].name, i);
        const auto found = index.find(name);
        return found == index.end() ? nullptr : &fields[found->second];
    }

    void add(std::string_view name, Value value) {
        if (Field* f = find(name)) {
            if (!f->repeated) {
                f->items.push_back(std::move(f->value));
                f->repeated = true;
            }
            f->items.push_back(std::move(value));
            return;
        }
        if (!index.empty()) index.emplace(std::string(name), fields.size());
        fields.push_back(Field{std::string(name), Value(), {}, false});
        fields.back().value = std::move(value);
    }

    static Value settled(Field& f) { return f.repeated ? Value::make_list(std::move(f.items)) : std::move(f.value); }

    // The element's value; the frame is used up.
    Value close() {
        if (fields.empty()) return Value::make_text(std::move(text));
        Record record;
        record.reserve(fields.size() + 1);
        for (Field& f : fields) record.push_back(RecordEntry{std::move(f.name), settled(f)});
        if (!trim_white_space(text).empty()) record.push_back(RecordEntry{"#text", Value::make_text(std::move(text))});
        return Value::make_record(std::move(record));
    }
};

// The attributes of a tag as "@"-named fields; a value whose references cannot be replaced is
// the empty text.
void attribute_fields(const std::vector<xml::Attribute>& attributes, Frame& frame) {
    std::string value;
    for (const xml::Attribute& a : attributes) {
        value.clear();
        if (xml::append_attribute_value(value, a.raw_value)) value.clear();
        frame.fields.push_back(Field{"@" + std::string(a.name), Value::make_text(value), {}, false});
    }
}

}  // namespace

std::optional<Value> decode_xml(std::string_view text) {
    xml::Reader reader(text);
    std::vector<Frame> frames(1);
    xml::Event event;
    for (;;) {
        if (!reader.next(event)) return std::nullopt;
        switch (event.kind) {
            case xml::EventKind::StartTag:
                frames.emplace_back();
                attribute_fields(reader.attributes(), frames.back());
                break;
            case xml::EventKind::EmptyTag: {
                Frame element;
                attribute_fields(reader.attributes(), element);
                frames.back().add(event.name, element.close());
                break;
            }
            case xml::EventKind::EndTag: {
                Value value = frames.back().close();
                frames.pop_back();
                frames.back().add(event.name, std::move(value));
                break;
            }
            case xml::EventKind::Text: xml::append_normalised_text(frames.back().text, event.text); break;
            case xml::EventKind::CData: frames.back().text.append(event.text); break;
            case xml::EventKind::Reference:
                if (event.name.empty()) {
                    append_utf8(frames.back().text, event.code_point);
                } else if (const std::optional<char> c = xml::predefined_entity(event.name)) {
                    frames.back().text += *c;
                } else {
                    return std::nullopt;
                }
                break;
            case xml::EventKind::End: {
                if (frames.size() != 1) return std::nullopt;
                Frame& top = frames.front();
                if (top.fields.size() > 1 || !trim_white_space(top.text).empty()) return std::nullopt;
                if (top.fields.empty()) return Value::null();
                return Frame::settled(top.fields.front());
            }
        }
    }
}

}  // namespace tolvo
