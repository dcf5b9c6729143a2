#include "open/corpus/treebank_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <variant>

#include "core/io/read_file.h"
#include "core/io/walk_entry.h"
#include "core/text/ascii_case.h"
#include "open/open_error.h"

namespace tolvo {
namespace {

namespace stdfs = std::filesystem;

struct Frame {
    std::vector<stdfs::path> entries;
    std::size_t next = 0;
};

std::string failure_text(const FileDecodeFailure& failure) {
    if (const auto* read = std::get_if<FileReadError>(&failure)) return read->message();
    return std::get<SourceDecodeError>(failure).message();
}

bool is_treebank_file(const stdfs::path& p) {
    const std::string ext = p.extension().string();
    return ascii_equal_ignoring_case(ext, ".conllu") || ascii_equal_ignoring_case(ext, ".conllup");
}

std::string relative_name(const stdfs::path& file, const stdfs::path& root) {
    std::error_code error;
    stdfs::path rel = stdfs::relative(file, root, error);
    if (error || rel.empty() || rel.begin()->string() == "..") rel = file;
    return display_path(rel.generic_string());
}

// The sorted entries of a directory, or the system's reason.
std::expected<Frame, std::string> list(const stdfs::path& dir) {
    Frame frame;
    std::error_code error;
    stdfs::directory_iterator it(dir, error);
    if (error) return std::unexpected(error.message());
    for (const stdfs::directory_entry& entry : it) frame.entries.push_back(entry.path());
    std::sort(frame.entries.begin(), frame.entries.end());
    return frame;
}

}  // namespace

std::expected<std::vector<TreebankFile>, std::string> read_treebank_dir(const std::string& path,
                                                                        std::optional<std::string_view> label) {
    const stdfs::path root(path);
    const std::optional<std::string> inside = canonical_path(path);
    if (!inside) return std::unexpected("reading " + display_path(path) + ": " + std::strerror(errno));
    std::vector<TreebankFile> files;
    std::vector<Frame> walk;
    std::expected<Frame, std::string> top = list(root);
    if (!top) return std::unexpected("reading " + display_path(path) + ": " + top.error());
    walk.push_back(std::move(*top));
    while (!walk.empty()) {
        Frame& frame = walk.back();
        if (frame.next == frame.entries.size()) {
            walk.pop_back();
            continue;
        }
        const stdfs::path entry = frame.entries[frame.next++];
        const WalkEntry kind = walk_entry(entry.string(), *inside);
        if (kind == WalkEntry::Folder) {
            std::expected<Frame, std::string> sub = list(entry);
            // A folder that cannot be listed is passed over.
            if (sub) walk.push_back(std::move(*sub));
            continue;
        }
        if (kind != WalkEntry::File || !is_treebank_file(entry)) continue;
        std::expected<DecodedSource, FileDecodeFailure> decoded = read_file_decoded(entry.string(), label);
        if (!decoded)
            return std::unexpected("reading " + display_path(entry.string()) + ": " + failure_text(decoded.error()));
        std::string text = std::move(decoded->text);
        if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        files.push_back(TreebankFile{relative_name(entry, root), std::move(text)});
    }
    if (files.empty()) return std::unexpected(display_path(path) + " holds no .conllu file");
    return files;
}

}  // namespace tolvo
