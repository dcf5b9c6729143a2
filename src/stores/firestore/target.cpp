#include "stores/firestore/target.h"

#include "core/target/display_target.h"
#include "stores/google/rest.h"
#include "stores/google/target.h"

namespace tolvo::firestore {

std::string FirestoreError::display() const {
    if (kind == Kind::Target)
        return "firestore target: " + display_target(text) + " (expected firestore://PROJECT/DATABASE[?account=EMAIL])";
    return "firestore: " + text;
}

std::expected<FirestoreTarget, FirestoreError> read_firestore_target(std::string_view target) {
    constexpr std::string_view kScheme = "firestore://";
    if (target.size() <= kScheme.size() || !target.starts_with(kScheme))
        return std::unexpected(FirestoreError{FirestoreError::Kind::Target, std::string(target)});
    google::StoreTarget parts = google::split_store_target(target.substr(kScheme.size()));
    if (!parts.has_database) return std::unexpected(FirestoreError{FirestoreError::Kind::Target, std::string(target)});
    for (const std::string* name : {&parts.project, &parts.database})
        if (std::optional<std::string> refusal = google::name_refusal(*name))
            return std::unexpected(FirestoreError::message(std::move(*refusal)));
    return FirestoreTarget{std::move(parts.project), std::move(parts.database), std::move(parts.account)};
}

}  // namespace tolvo::firestore
