#include "libs/vemra/adapter/canonical.h"

namespace tolvo::vemra {

// The canonicaliser joins here; until then a document is shown as parsed.
std::expected<void, VemraError> canonicalise_document(VemraDocument&, const Dialektos&, std::string_view) {
    return {};
}

}  // namespace tolvo::vemra
