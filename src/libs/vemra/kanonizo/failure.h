// The failures of the canonicaliser's passes: syntax errors with a finished
// message, without a location and with an empty inclusion chain.
#pragma once

#include <string>

#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

inline VemraError kanonizo_error(std::string message) {
    return vemra_error(VemraErrorKind::text(VemraErrorCode::Syntax, std::move(message)));
}

}  // namespace tolvo::vemra
