#include "libs/vemra/dialektos/resolve.h"

#include <algorithm>
#include <filesystem>

#include "core/text/white_space.h"
#include "libs/vemra/dialektos/definition.h"
#include "libs/vemra/dialektos/library.h"
#include "libs/vemra/text/lines.h"
#include "libs/vemra/text/names.h"
#include "unicode/normalize.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

constexpr std::string_view kGlossaSuffix = ".glossa";

std::expected<Dialektos, VemraError> parse_in_chain(std::string_view text, const std::string& file_name,
                                                    std::string_view name, const DialektosSource& source,
                                                    std::vector<std::string>& chain) {
    chain.emplace_back(name);
    auto parsed = parse_dialektos_definition(text, file_name, name, source, chain);
    chain.pop_back();
    return parsed;
}

}  // namespace

std::expected<std::optional<std::string>, VemraError> read_normalized(const DialektosSource& source,
                                                                      std::string_view name) {
    auto text = source.read_text(name);
    if (text && *text) **text = nfc_text(**text);
    return text;
}

std::expected<Dialektos, VemraError> load_dialektos(const DialektosSource& source, std::string_view name,
                                                    std::vector<std::string>& chain) {
    if (std::find(chain.begin(), chain.end(), name) != chain.end()) {
        return std::unexpected(vemra_error(VemraErrorKind::text(
            VemraErrorCode::TransclusionCycle, "dialektos inheritance cycle through `" + std::string(name) + "`")));
    }
    std::optional<std::expected<Dialektos, VemraError>> loaded;
    // Names come from document and definition texts: only a true dialektos
    // name is joined onto the source's directory, so "../x" or "/x" never
    // reads a file outside it.
    if (is_dialektos_name(name)) {
        for (std::string_view extension : {".lektos", ".dia"}) {
            std::string file_name = std::string(name) + std::string(extension);
            auto text = read_normalized(source, file_name);
            if (!text) return std::unexpected(std::move(text.error()));
            if (*text) {
                loaded = parse_in_chain(**text, file_name, name, source, chain);
                break;
            }
        }
    }
    bool embedded = false;
    if (!loaded) {
        auto definitions = embedded_definitions();
        auto it = std::find_if(definitions.begin(), definitions.end(),
                               [&](const EmbeddedDefinition& d) { return d.name == name; });
        if (it == definitions.end()) {
            return std::unexpected(
                vemra_error(VemraErrorKind::text(VemraErrorCode::UnresolvableDialektos, std::string(name))));
        }
        loaded = parse_in_chain(it->text, "std:" + std::string(name) + ".dia", name, source, chain);
        embedded = true;
    }
    if (!*loaded) return std::move(*loaded);
    Dialektos& dialektos = **loaded;
    if (embedded) {
        for (const EmbeddedGlossa& glossa : embedded_glossae()) {
            if (glossa.dialektos != name) continue;
            auto pack = parse_glossa_pack(glossa.text, dialektos, glossa.language);
            if (!pack) return std::unexpected(std::move(pack.error()));
            dialektos.glossae[std::string(glossa.language)] = std::move(*pack);
        }
    }
    if (auto r = load_glossa_files(source, dialektos); !r) return std::unexpected(std::move(r.error()));
    return std::move(*loaded);
}

std::expected<void, VemraError> load_glossa_files(const DialektosSource& source, Dialektos& dialektos) {
    std::string prefix = dialektos.name + ".";
    for (const std::string& name : source.list_names()) {
        if (!name.starts_with(prefix) || name.size() <= prefix.size() + kGlossaSuffix.size() ||
            !name.ends_with(kGlossaSuffix)) {
            continue;
        }
        std::string language = name.substr(prefix.size(), name.size() - prefix.size() - kGlossaSuffix.size());
        if (language.empty() || language.find('.') != std::string::npos) continue;
        auto text = read_normalized(source, name);
        if (!text) return std::unexpected(std::move(text.error()));
        if (!*text) continue;
        auto pack = parse_glossa_pack(**text, dialektos, language);
        if (!pack) return std::unexpected(std::move(pack.error()));
        dialektos.glossae[language] = std::move(*pack);
    }
    return {};
}

std::expected<Dialektos, VemraError> resolve_dialektos_in(const DialektosSource& source, std::string_view name) {
    std::vector<std::string> chain;
    return load_dialektos(source, name, chain);
}

std::expected<Dialektos, VemraError> resolve_dialektos(std::string_view base_dir, std::string_view name) {
    DirectorySource source(dialektos_base_dir(base_dir));
    return resolve_dialektos_in(source, name);
}

std::expected<Dialektos, VemraError> parse_vemra_definition_text(std::string_view text, std::string_view file_name) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::filesystem::path path{std::string(file_name)};
    // Invalid sequences in the stem read as U+FFFD.
    std::string name = utf8_text(code_points(path.stem().string()));
    DirectorySource source(dialektos_base_dir(path.parent_path().string()));
    std::vector<std::string> chain{name};
    return parse_dialektos_definition(nfc_text(text), std::string(file_name), name, source, chain);
}

bool is_definition_text(std::string_view text) {
    std::vector<std::string> lines = split_document_lines(text);
    std::size_t header = lines.size() > 1 && lines[0].starts_with("#!") ? 1 : 0;
    if (header >= lines.size()) return false;
    std::string_view line = trim_white_space(lines[header]);
    if (!line.starts_with("@@@!") && !line.starts_with("\\\\\\!")) return false;
    std::string_view declared = line.substr(4);
    return declared.substr(0, declared.find('@')) == "vemra";
}

}  // namespace tolvo::vemra
