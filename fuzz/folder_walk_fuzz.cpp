// `text:` and `corpus:` over a folder the input builds: records split at NUL
// bytes, each a kind byte (folder, file or symbolic link), a relative path
// of short plain components up to a line feed, and a file's bytes or a
// link's target (another path of the tree, or the tree's own top). Both
// walks open or fail with a message, and every node of what opens answers
// its locator, name, text and properties. The tree never points outside
// itself, so a walk that follows a link stays within it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "open/dispatch.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxRecords = 24;
constexpr std::size_t kMaxDepth = 4;
constexpr std::array<std::string_view, 10> kExtensions{".md", ".txt", ".conllu", ".html", ".tex",
                                                      ".json", ".csv", ".conllup", "", ".bib"};

// Components of [a-z0-9_-], at most kMaxDepth of them; the last takes the
// extension the kind byte picks.
std::string plain_path(std::string_view text, std::uint8_t kind) {
    std::string out;
    std::size_t depth = 0;
    std::string component;
    auto close = [&] {
        if (component.empty() || depth == kMaxDepth) return;
        if (!out.empty()) out += '/';
        out += component;
        component.clear();
        ++depth;
    };
    for (const char c : text.substr(0, 64)) {
        if (c == '/') close();
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') component += c;
    }
    close();
    if (out.empty()) out = "x";
    return out + std::string(kExtensions[(kind >> 2) % kExtensions.size()]);
}

void build(const fs::path& top, std::string_view input) {
    std::vector<std::string> made;
    std::size_t records = 0;
    for (std::size_t at = 0; at < input.size() && records < kMaxRecords; ++records) {
        const std::size_t end = std::min(input.find('\0', at), input.size());
        const std::string_view record = input.substr(at, end - at);
        at = end + 1;
        if (record.empty()) continue;
        const std::uint8_t kind = static_cast<std::uint8_t>(record[0]);
        const std::size_t feed = std::min(record.find('\n'), record.size());
        const std::string path = plain_path(record.substr(1, feed - 1), kind);
        const std::string_view rest = feed < record.size() ? record.substr(feed + 1) : std::string_view();
        const fs::path where = top / path;
        std::error_code ignored;
        fs::create_directories(where.parent_path(), ignored);
        switch (kind & 3) {
        case 0:
            fs::create_directories(where, ignored);
            break;
        case 1:
        case 2: {
            std::ofstream(where, std::ios::binary).write(rest.data(), static_cast<std::streamsize>(rest.size()));
            break;
        }
        default: {
            // To an entry made before, or the top: relative from where the link sits.
            const std::size_t pick = rest.empty() ? 0 : static_cast<std::uint8_t>(rest[0]);
            const fs::path target = made.empty() || pick % (made.size() + 1) == made.size()
                                        ? top
                                        : top / made[pick % (made.size() + 1)];
            fs::create_symlink(fs::relative(target, where.parent_path(), ignored), where, ignored);
            break;
        }
        }
        made.push_back(path);
    }
}

void walk(const tolvo::OpenedSource& source) {
    const tolvo::Adapter& adapter = source.adapter;
    std::vector<tolvo::NodeId> pending{adapter.root()};
    for (std::size_t seen = 0; !pending.empty() && seen < 4000; ++seen) {
        const tolvo::NodeId node = pending.back();
        pending.pop_back();
        (void)source.locator(node);
        (void)adapter.name(node);
        (void)adapter.default_value(node);
        (void)adapter.properties(node);
        (void)adapter.metadata(node, "path");
        for (const tolvo::NodeId child : adapter.children(node)) pending.push_back(child);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path top = fs::temp_directory_path() / ("tolvo_fuzz_" + std::to_string(::getpid()) + ".tree");
    std::error_code ignored;
    fs::remove_all(top, ignored);
    fs::create_directories(top, ignored);
    build(top, std::string_view(reinterpret_cast<const char*>(data), size));
    const tolvo::OpenOptions options;
    for (const char* scheme : {"text:", "corpus:"}) {
        auto opened = tolvo::open_source(scheme + top.string(), options);
        if (opened) walk(*opened);
        else if (opened.error().display().empty()) std::abort();
    }
    fs::remove_all(top, ignored);
    return 0;
}
