#include "libs/vemra/import/nesting.h"

#include <string>

namespace tolvo::vemra {
namespace {

thread_local std::uint32_t depth = 0;

}  // namespace

NestingGuard::NestingGuard() : entered_(depth < kImportNestingLimit) {
    if (entered_) ++depth;
}

NestingGuard::~NestingGuard() {
    if (entered_) --depth;
}

std::uint32_t nesting_depth() { return depth; }

VemraError nesting_error(Importer importer) {
    return import_error(importer, "nesting deeper than " + std::to_string(kImportNestingLimit) + " levels");
}

}  // namespace tolvo::vemra
