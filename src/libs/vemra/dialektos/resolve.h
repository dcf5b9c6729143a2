// Turning a dialektos name into a compiled dialektos: definition files of a
// source first (".lektos", then ".dia"), then the embedded standard
// library, with inheritance cycles refused and glossa packs added.
// Nothing is cached: every resolution parses again.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/dialektos/dialektos.h"
#include "libs/vemra/dialektos/source.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// Through the files of the base directory ("." when it is empty).
std::expected<Dialektos, VemraError> resolve_dialektos(std::string_view base_dir, std::string_view name);
std::expected<Dialektos, VemraError> resolve_dialektos_in(const DialektosSource& source, std::string_view name);
// `chain` holds the names being loaded, outermost first. A name that is no
// dialektos name ("../x", "/etc/x") is never looked up in the source.
std::expected<Dialektos, VemraError> load_dialektos(const DialektosSource& source, std::string_view name,
                                                    std::vector<std::string>& chain);

// The source's text in NFC.
std::expected<std::optional<std::string>, VemraError> read_normalized(const DialektosSource& source,
                                                                      std::string_view name);

// Adds each "<name>.<lang>.glossa" of the source to the dialektos's glossae.
std::expected<void, VemraError> load_glossa_files(const DialektosSource& source, Dialektos& dialektos);

// The definition branch of reading a vemra text: a leading byte-order mark
// dropped, the text in NFC, parsed as the dialektos named by the file stem,
// its parents resolved beside the file ("." when it has no folder). No
// glossa files are read.
std::expected<Dialektos, VemraError> parse_vemra_definition_text(std::string_view text, std::string_view file_name);

// Whether the header line (the second when the first begins with "#!")
// declares the meta-dialektos vemra.
bool is_definition_text(std::string_view text);

}  // namespace tolvo::vemra
