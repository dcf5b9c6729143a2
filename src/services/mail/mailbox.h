// A Maildir directory or an mbox file, read whole when it opens, shown as a
// root whose children are the messages in reading order. Header fields are
// the messages' properties, bodies their values, and a reply refers to the
// message its "in-reply-to" field names.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/encoding/encoding.h"
#include "services/mail/message.h"

namespace tolvo::mail {

struct MailMessage {
    std::string key;  // a Maildir file name up to its first ":", or the mbox number
    HeaderFields headers;
    std::string body;
    std::optional<std::string> path;  // the file of a Maildir message
    bool in_new = false;              // the file lies in new/
};

struct MessageEncoding {
    std::string encoding;
    std::uint64_t replaced = 0;
};

struct MaildirError {
    std::string text;  // after "maildir: "
    std::string display() const { return "maildir: " + text; }
};

// The messages of an mbox file's bytes, split at its separator lines; each
// slice without its "From " line, its ">From " lines as written.
std::vector<std::string> split_mbox(std::string_view bytes);

class MaildirAdapter final : public Adapter {
public:
    static std::expected<MaildirAdapter, MaildirError> open(const std::string& path, const DecodeOptions& options);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    bool has_name(NodeId node, std::string_view name) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    bool walks_for_references() const override;
    std::optional<bool> reference_presence(NodeId node, NodeId target) const override;
    std::vector<std::string> reference_properties(NodeId node, NodeId target) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    std::optional<std::string> reference_property(NodeId node) const override;
    std::optional<std::vector<NodeId>> referrers(NodeId target, std::optional<std::string_view> property,
                                                 std::optional<std::string_view> label) const override;

    std::string locator(NodeId node) const;

private:
    MaildirAdapter() = default;
    void add(MailMessage message, MessageEncoding encoding);
    const MailMessage* message(NodeId node) const;

    std::vector<MailMessage> messages_;
    std::vector<MessageEncoding> encodings_;
    std::unordered_map<std::string, std::size_t> message_ids_;
};

// The metadata of a message's date field that both mail adapters answer:
// "date" as an instant, "epoch" as its seconds.
std::optional<Value> date_metadata(const HeaderFields& headers, std::string_view key);

}  // namespace tolvo::mail
