#include "stores/firebase/target.h"

#include "core/target/display_target.h"
#include "formats/json/reply.h"
#include "net/http/endpoint.h"
#include "stores/google/rest.h"

namespace tolvo::firebase {

namespace {

constexpr std::string_view kScheme = "firebase://";

FirebaseError bad_target(std::string_view target) { return {FirebaseError::Kind::Target, std::string(target)}; }

}  // namespace

std::string FirebaseError::display() const {
    if (kind == Kind::Message) return "firebase: " + text;
    const std::size_t query = text.find('?');
    return "firebase target: " + display_target(query == std::string::npos ? text : text.substr(0, query) + "?...") +
           " (expected firebase://HOST/BASE/PATH[?QUERY])";
}

std::expected<FirebaseTarget, FirebaseError> read_firebase_target(std::string_view target) {
    if (!target.starts_with(kScheme)) return std::unexpected(bad_target(target));
    std::string_view rest = target.substr(kScheme.size());
    const std::size_t question = rest.find('?');
    FirebaseTarget out;
    if (question != std::string_view::npos) out.query = std::string(rest.substr(question + 1));
    std::string_view address = rest.substr(0, question);
    while (address.ends_with('/')) address.remove_suffix(1);
    if (address.empty()) return std::unexpected(bad_target(target));
    const std::size_t slash = address.find('/');
    const std::string host(address.substr(0, slash));
    std::string refusal;
    if (host.empty()) return std::unexpected(bad_target(target));
    if (!http::read_endpoint("https://" + host, refusal)) return std::unexpected(FirebaseError::message(refusal));
    std::optional<std::string> path;
    if (slash != std::string_view::npos) {
        path = google::encoded_path(address.substr(slash + 1));
        if (!path) return std::unexpected(FirebaseError::message("the location holds a \".\" or \"..\" segment"));
    }
    std::expected<std::string, std::string> service =
        google::service_base("FIREBASE_DATABASE_EMULATOR_HOST", "https://" + host);
    if (!service) return std::unexpected(FirebaseError::message(std::move(service.error())));
    out.base = path ? *service + "/" + *path : *service;
    out.at_host = !path;
    return out;
}

std::expected<FirebaseRefs, FirebaseError> parse_refs_document(std::string_view text) {
    using Kind = json::JsonValue::Kind;
    std::expected<json::JsonValue, std::string> document = json::read_reply(text);
    if (!document) return std::unexpected(FirebaseError::message("refs document: " + document.error()));
    const json::JsonValue* refs = document->kind == Kind::Object ? json::member(*document, "refs") : nullptr;
    if (refs == nullptr || refs->kind != Kind::Object)
        return std::unexpected(FirebaseError::message("refs document: expected {\"refs\": {\"field\": \"container\"}}"));
    FirebaseRefs out;
    for (const auto& [field, container] : refs->members) {
        if (container.kind != Kind::String)
            return std::unexpected(FirebaseError::message("refs document: '" + field + "' target must be a string"));
        out.insert_or_assign(field, container.text);
    }
    return out;
}

}  // namespace tolvo::firebase
