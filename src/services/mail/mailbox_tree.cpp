#include "services/mail/mailbox.h"

namespace tolvo::mail {

namespace {

constexpr std::string_view kReply = "in-reply-to";

}  // namespace

std::optional<Value> date_metadata(const HeaderFields& headers, std::string_view key) {
    if (key != "date" && key != "epoch") return std::nullopt;
    const std::string* field = first_field(headers, "date");
    if (field == nullptr) return std::nullopt;
    const std::optional<MailDate> date = parse_mail_date(*field);
    if (!date) return std::nullopt;
    if (key == "epoch") return Value::make_int(date->seconds);
    return Value::make_instant(Instant{date->seconds, 0, date->offset});
}

const MailMessage* MaildirAdapter::message(NodeId node) const {
    if (node == 0 || node > messages_.size()) return nullptr;
    return &messages_[node - 1];
}

std::vector<NodeId> MaildirAdapter::children(NodeId node) const {
    std::vector<NodeId> ids;
    if (node != 0) return ids;
    ids.reserve(messages_.size());
    for (std::size_t i = 0; i < messages_.size(); ++i) ids.push_back(i + 1);
    return ids;
}

std::optional<std::string> MaildirAdapter::name(NodeId node) const {
    if (const MailMessage* m = message(node)) return m->key;
    return std::nullopt;
}

std::optional<NodeId> MaildirAdapter::parent(NodeId node) const {
    if (node == 0) return std::nullopt;
    return NodeId{0};
}

bool MaildirAdapter::has_name(NodeId node, std::string_view name) const {
    const MailMessage* m = message(node);
    return m != nullptr && m->key == name;
}

std::vector<std::string> MaildirAdapter::traits(NodeId node) const {
    if (node == 0) return {};
    return {"message"};
}

std::optional<Value> MaildirAdapter::property(NodeId node, std::string_view name) const {
    const MailMessage* m = message(node);
    if (m == nullptr) return std::nullopt;
    if (const std::string* value = first_field(m->headers, name)) return Value::make_text(*value);
    return std::nullopt;
}

bool MaildirAdapter::walks_for_references() const { return true; }

std::optional<bool> MaildirAdapter::reference_presence(NodeId node, NodeId) const {
    if (reference_property(node)) return true;
    return std::nullopt;
}

std::vector<std::string> MaildirAdapter::reference_properties(NodeId node, NodeId) const {
    if (std::optional<std::string> property = reference_property(node)) return {std::move(*property)};
    return {};
}

std::optional<Value> MaildirAdapter::default_value(NodeId node) const {
    if (const MailMessage* m = message(node)) return Value::make_text(m->body);
    return std::nullopt;
}

std::optional<Value> MaildirAdapter::metadata(NodeId node, std::string_view key) const {
    if (node == 0) {
        if (key == "n-messages") return Value::make_int(static_cast<std::int64_t>(messages_.size()));
        return std::nullopt;
    }
    const MailMessage* m = message(node);
    if (m == nullptr) return std::nullopt;
    const MessageEncoding& encoding = encodings_[node - 1];
    if (key == "new") return Value::make_bool(m->in_new);
    if (key == "encoding") return Value::make_text(encoding.encoding);
    if (key == "replaced") return Value::make_int(static_cast<std::int64_t>(encoding.replaced));
    if (key == "n-headers") return Value::make_int(static_cast<std::int64_t>(m->headers.size()));
    return date_metadata(m->headers, key);
}

std::vector<Link> MaildirAdapter::links(NodeId node) const {
    if (std::optional<NodeId> target = resolve(node, kReply, std::nullopt)) return {Link{std::string(kReply), *target}};
    return {};
}

std::vector<Link> MaildirAdapter::backlinks(NodeId node) const {
    std::vector<Link> replies;
    const MailMessage* m = message(node);
    const std::string* id_field = m != nullptr ? first_field(m->headers, "message-id") : nullptr;
    if (id_field == nullptr) return replies;
    const std::string_view id = bare_message_id(*id_field);
    for (std::size_t i = 0; i < messages_.size(); ++i) {
        const auto replies_to_id = [&] {
            for (const auto& [field, value] : messages_[i].headers) {
                if (field != kReply) continue;
                for (std::string_view piece : message_id_pieces(value))
                    if (piece == id) return true;
            }
            return false;
        };
        if (replies_to_id()) replies.push_back(Link{std::string(kReply), i + 1});
    }
    return replies;
}

std::optional<NodeId> MaildirAdapter::resolve(NodeId node, std::string_view property,
                                              std::optional<std::string_view>) const {
    const MailMessage* m = message(node);
    const std::string* field = m != nullptr ? first_field(m->headers, property) : nullptr;
    if (field == nullptr) return std::nullopt;
    for (std::string_view piece : message_id_pieces(*field))
        if (auto found = message_ids_.find(std::string(piece)); found != message_ids_.end()) return found->second + 1;
    return std::nullopt;
}

std::optional<std::string> MaildirAdapter::reference_property(NodeId node) const {
    const MailMessage* m = message(node);
    if (m != nullptr && first_field(m->headers, kReply) != nullptr) return std::string(kReply);
    return std::nullopt;
}

std::optional<std::vector<NodeId>> MaildirAdapter::referrers(NodeId target, std::optional<std::string_view> property,
                                                             std::optional<std::string_view> label) const {
    if ((property && *property != kReply) || (label && *label != kReply)) return std::nullopt;
    const MailMessage* m = message(target);
    if (m == nullptr || first_field(m->headers, "message-id") == nullptr) return std::nullopt;
    std::vector<NodeId> nodes;
    for (const Link& link : backlinks(target)) nodes.push_back(link.node);
    return nodes;
}

std::string MaildirAdapter::locator(NodeId node) const {
    if (const MailMessage* m = message(node)) return "/" + m->key;
    return "/";
}

}  // namespace tolvo::mail
