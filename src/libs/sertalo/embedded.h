#pragma once

// The data files the generator writes into the build folder and the build embeds: the base
// and fold tables, the tailorings and the registry that maps a locale tag to its tailoring.

#include <span>
#include <string_view>

namespace tolvo::sertalo {

struct EmbeddedFile {
    const char* name;
    const unsigned char* begin;
    const unsigned char* end;
};

// One registry row: a locale tag and its target, a file name, "" (sorts as the root) or "!"
// (known and not supported). The rows are sorted by the bytes of the tag.
struct RegistryRow {
    const char* tag;
    const char* target;
};

std::span<const unsigned char> embedded_base_bytes();
std::span<const unsigned char> embedded_fold_bytes();
std::span<const EmbeddedFile> embedded_files();
std::span<const RegistryRow> embedded_registry();

}  // namespace tolvo::sertalo
