// The tests that tell a treebank folder and a folder of prose documents apart.
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "core/io/walk_entry.h"
#include "core/target/path_parts.h"
#include "open/corpus/treebank_dir.h"
#include "open/folders/folders.h"
#include "open/text/text_documents.h"

namespace tolvo {

namespace {

// Formats a prose reader takes by their extension alone.
constexpr std::array<std::string_view, 15> kProseExtensions{
    "md", "markdown", "htm", "html", "txt", "tex", "xml", "fb2", "rst", "org", "vmd", "vmk", "sfm", "usfm", "djvu"};

bool has_prose_extension(const std::string& path) {
    const std::optional<std::string> extension = lower_extension(path);
    return extension && std::find(kProseExtensions.begin(), kProseExtensions.end(), *extension) !=
                            kProseExtensions.end();
}

// The entries of a folder, without "." and ".."; none when it cannot be listed.
std::vector<std::string> list_folder(const std::string& path) {
    std::vector<std::string> out;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return out;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        out.push_back(path.ends_with('/') ? path + std::string(name) : path + "/" + std::string(name));
    }
    ::closedir(dir);
    return out;
}

}  // namespace

bool holds_conllu_files(const std::string& path) { return read_treebank_dir(path, std::nullopt).has_value(); }

bool holds_prose_document(const std::string& path) {
    const std::optional<std::string> root = canonical_path(path);
    if (!root) return false;
    std::vector<std::string> folders{path};
    // Only some office files are told by their content, which means reading
    // them whole: they are probed after every name has been looked at.
    std::vector<std::string> probes;
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        for (std::string& entry : list_folder(folder)) {
            const WalkEntry kind = walk_entry(entry, *root);
            if (kind == WalkEntry::Folder) {
                folders.push_back(std::move(entry));
            } else if (kind == WalkEntry::File) {
                if (has_prose_extension(entry)) return true;
                probes.push_back(std::move(entry));
            }
        }
    }
    return std::any_of(probes.begin(), probes.end(),
                       [](const std::string& file) { return document_kind_of(file).has_value(); });
}

std::optional<ProseDirectory> split_prose_directory(std::string_view target) {
    const std::size_t question = target.find('?');
    ProseDirectory out{std::string(target.substr(0, question)), std::nullopt};
    if (question != std::string_view::npos) out.options = std::string(target.substr(question + 1));
    struct stat info {};
    if (::stat(out.path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    if (holds_conllu_files(out.path) || !holds_prose_document(out.path)) return std::nullopt;
    return out;
}

}  // namespace tolvo
