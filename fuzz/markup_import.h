// What every lightweight-markup importer's fuzz target checks: a text imports
// or fails with the importer's own error display; a document declares the
// importer's dialektos and passes kanonizo under it; the thread's nesting
// count is back at zero either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

#include "libs/vemra/dialektos/resolve.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/kanonizo/kanonize.h"

template <class Import>
int check_markup_import(const std::uint8_t* data, std::size_t size, Import import, std::string_view dialektos_name,
                        std::string_view error_prefix) {
    using namespace tolvo::vemra;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto imported = import(text);
    if (nesting_depth() != 0) __builtin_trap();
    if (!imported) {
        if (!vemra_error_display(imported.error()).starts_with(error_prefix)) __builtin_trap();
        return 0;
    }
    if (imported->dialektos != dialektos_name) __builtin_trap();
    auto dialektos = resolve_dialektos_in(MemorySource{}, dialektos_name);
    if (!dialektos) __builtin_trap();
    if (!kanonize_document(*imported, *dialektos, "/nonexistent-fuzz")) __builtin_trap();
    return 0;
}
