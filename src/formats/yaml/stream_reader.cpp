#include "formats/yaml/stream_reader.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/encoding/decoders.h"
#include "formats/json/builder.h"
#include "formats/json/tree_builder.h"
#include "formats/yaml/core_schema.h"
#include "formats/yaml/events.h"

namespace tolvo::yaml {

namespace {

constexpr std::string_view kStreamReaderStrTag = "tag:yaml.org,2002:str";
constexpr std::string_view kStreamReaderMergeTag = "tag:yaml.org,2002:merge";

// Keys a mapping holds before it looks a repeated one up in a set rather than along its list.
constexpr std::size_t kListedKeys = 16;

// An open sequence or mapping. A mapping's keys so far, to see a key given again.
struct Open {
    bool mapping = false;
    bool has_key = false;  // the key is read and waits for its value
    std::vector<std::uint32_t> keys;
    std::unordered_set<std::uint32_t> key_set;

    // False when the key is one the mapping already holds.
    bool add_key(std::uint32_t key) {
        if (keys.size() < kListedKeys) {
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) return false;
            keys.push_back(key);
            if (keys.size() == kListedKeys) key_set.insert(keys.begin(), keys.end());
            return true;
        }
        return key_set.insert(key).second;
    }
};

class StreamReader {
public:
    StreamReader(std::string_view text, bool json2) : events_(text), builder_(json2) {
        builder_.expect_text(text.size());
    }

    std::optional<json::JsonDocument> read() {
        if (!events_.ready()) return std::nullopt;
        for (;;) {
            fy_event* event = events_.next();
            if (!event) return std::nullopt;
            const Step step = handle(event);
            events_.release(event);
            if (step == Step::Decline) return std::nullopt;
            if (step == Step::Done) break;
        }
        if (!stack_.empty()) return std::nullopt;
        // An empty stream reads as null.
        if (!rooted_) builder_.scalar(json::JsonKind::Null, json::JsonScalar{});
        if (builder_.too_large()) return std::nullopt;
        return builder_.take();
    }

private:
    enum class Step { Go, Done, Decline };

    // A value is complete: a mapping waits for its next key, and the first value at the top is
    // the document.
    void completed() {
        if (stack_.empty()) rooted_ = true;
        else if (stack_.back().mapping) stack_.back().has_key = false;
    }

    Step scalar(fy_event* event) {
        fy_token* token = fy_event_get_token(event);
        const std::string_view tag = token_text(fy_event_get_tag_token(event));
        const bool plain = !token || fy_token_scalar_style(token) == FYSS_PLAIN;
        const std::string_view text = token_text(token);
        if (!stack_.empty() && stack_.back().mapping && !stack_.back().has_key) {
            if (plain && (tag.empty() || tag == kStreamReaderMergeTag) && text == "<<") return Step::Decline;
            Open& top = stack_.back();
            if (!top.add_key(builder_.key(text))) return Step::Decline;
            top.has_key = true;
            return Step::Go;
        }
        // The non-specific tag "!" makes any scalar a string.
        if (tag == kStreamReaderStrTag || tag == "!" || (!plain && tag.empty())) {
            const std::size_t head = builder_.begin_text();
            builder_.text_pool().append(text.data(), text.size());
            builder_.scalar(json::JsonKind::String, builder_.end_text(head));
        } else {
            json::emit_scalar(builder_, resolve_plain(text));
        }
        completed();
        return Step::Go;
    }

    Step open(bool sequence) {
        if (stack_.size() >= static_cast<std::size_t>(json::kMaxTreeNesting)) return Step::Decline;
        if (!stack_.empty() && stack_.back().mapping && !stack_.back().has_key) return Step::Decline;
        builder_.begin_container(sequence ? json::JsonKind::Array : json::JsonKind::Object);
        stack_.emplace_back();
        stack_.back().mapping = !sequence;
        return Step::Go;
    }

    Step handle(fy_event* event) {
        switch (event->type) {
            case FYET_STREAM_END: return Step::Done;
            case FYET_DOCUMENT_START: return rooted_ ? Step::Decline : Step::Go;
            case FYET_SCALAR: return rooted_ ? Step::Decline : scalar(event);
            case FYET_ALIAS: return Step::Decline;
            case FYET_SEQUENCE_START: return rooted_ ? Step::Decline : open(true);
            case FYET_MAPPING_START: return rooted_ ? Step::Decline : open(false);
            case FYET_SEQUENCE_END:
            case FYET_MAPPING_END:
                if (stack_.empty()) return Step::Decline;
                stack_.pop_back();
                builder_.end_container();
                completed();
                return Step::Go;
            default: return Step::Go;
        }
    }

    EventSource events_;
    json::DocumentBuilder builder_;
    std::vector<Open> stack_;
    bool rooted_ = false;  // the document's value is complete
};

}  // namespace

std::optional<json::JsonDocument> stream_yaml(std::string_view text, bool json2) {
    if (first_control_character(text)) return std::nullopt;
    if (encoding_detail::valid_utf8_prefix(text) < text.size()) return std::nullopt;
    return StreamReader(text, json2).read();
}

}  // namespace tolvo::yaml
