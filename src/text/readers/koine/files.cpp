#include "text/readers/koine/files.h"

#include <zlib.h>

#include <array>

#include "core/encoding/encoding.h"
#include "core/io/read_file.h"
#include "core/text/ascii_case.h"
#include "libs/vemra/import/errors.h"
#include "text/readers/koine/importers.h"
#include "text/readers/package/package.h"

namespace tolvo {
namespace {

constexpr std::size_t kInflateChunk = 32768;

// The last component, none for a path that ends in a separator or "..".
std::string_view last_component(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name == ".." || name == "." ? std::string_view() : name;
}

// The text after the last "." of the last component, unless that dot begins it.
std::string_view extension_of(std::string_view path) {
    const std::string_view name = last_component(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
}

bool has_dz_extension(std::string_view path) {
    const std::string_view extension = extension_of(path);
    return extension.size() == 2 && is_utf8(extension) && ascii_lower(extension) == "dz";
}

// The first gzip member, never more than the bound a document's parts may
// unpack to, so a small file cannot ask for unbounded memory.
std::expected<std::string, KoineError> gunzip(std::string_view bytes) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return std::unexpected(KoineError::io("gzip: cannot start the decoder"));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    std::array<char, kInflateChunk> chunk{};
    std::string out;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            std::string text = status == Z_BUF_ERROR ? "gzip: unexpected end of the compressed stream"
                                                     : std::string("gzip: ") + (z.msg ? z.msg : "corrupt stream");
            inflateEnd(&z);
            return std::unexpected(KoineError::io(std::move(text)));
        }
        const std::size_t produced = chunk.size() - z.avail_out;
        if (out.size() + produced > kPackageMemberBound) {
            inflateEnd(&z);
            return std::unexpected(KoineError::io("gzip: the data unpacks to more than " +
                                                  std::to_string(kPackageMemberBound) + " bytes"));
        }
        out.append(chunk.data(), produced);
    }
    inflateEnd(&z);
    return out;
}

}  // namespace

bool is_dsl_path(std::string_view path) {
    const std::string_view name = last_component(path);
    if (name.empty() || !is_utf8(name)) return false;
    const std::string folded = ascii_lower(name);
    return folded.ends_with(".dsl") || folded.ends_with(".dsl.dz");
}

std::expected<std::string, KoineError> read_maybe_gzip(const std::string& path) {
    std::expected<std::string, FileReadError> bytes = read_file_bytes(path, source_size_cap());
    if (!bytes) return std::unexpected(KoineError::io(bytes.error().message()));
    if (has_dz_extension(path) || bytes->starts_with("\x1F\x8B")) return gunzip(*bytes);
    return std::move(*bytes);
}

std::string koine_parent_dir(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::expected<std::string, KoineError> dsl_companion_path(std::string_view dictionary_path, std::string_view name) {
    const bool plain = !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
                       name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
    if (!plain) {
        return std::unexpected(KoineError::vemra(vemra::import_error(
            vemra::Importer::Dsl,
            "the #INCLUDE file must be a plain file name in the dictionary's folder, not " + std::string(name))));
    }
    return koine_parent_dir(dictionary_path) + "/" + std::string(name);
}

}  // namespace tolvo
