#include <limits>

#include "core/encoding/encoding.h"
#include "core/text/white_space.h"
#include "formats/json/reply.h"
#include "services/kafka/adapter.h"

namespace tolvo::kafka {

KafkaMessage convert_record(const FetchedRecord& record, std::size_t topic, std::int32_t partition) {
    KafkaMessage out;
    out.topic = topic;
    out.offset = record.offset;
    out.timestamp_ms = record.timestamp_ms;
    out.partition = partition;
    if (record.key && is_utf8(*record.key)) out.key = *record.key;
    for (const auto& [name, value] : record.headers)
        out.headers.emplace_back(name, decode_with_label(value, "utf-8").value_or(std::string()));
    if (!record.value || !is_utf8(*record.value)) return out;
    const std::string_view text = *record.value;
    const std::string_view lead = trim_leading_white_space(text);
    if (lead.starts_with('{') || lead.starts_with('[')) {
        std::expected<json::JsonValue, std::string> parsed = json::read_reply(text);
        if (parsed) {
            out.json = std::move(*parsed);
            return out;
        }
    }
    out.scalar = Value::make_text(text);
    return out;
}

}  // namespace tolvo::kafka
