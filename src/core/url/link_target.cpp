#include "core/url/link_target.h"

#include <cstdlib>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tolvo {

bool is_url(std::string_view) { return false; }

std::string normalize_absolute_path(std::string_view path, std::string_view given) {
    std::vector<std::string_view> stack;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view part = path.substr(at, slash - at);
        if (part == "..") {
            if (!stack.empty()) stack.pop_back();
        } else if (!part.empty() && part != ".") {
            stack.push_back(part);
        }
        at = slash + 1;
    }
    std::string out = "/";
    for (std::size_t i = 0; i < stack.size(); ++i) {
        if (i > 0) out += '/';
        out += stack[i];
    }
    if (!given.empty() && given.back() == '/' && out.back() != '/') out += '/';
    return out;
}

std::string normalize_link_target(std::string_view text) {
    if (!text.empty() && text.front() == '/') return normalize_absolute_path(text, text);
    return std::string(text);
}

std::string absolutize_link_target(std::string_view text) {
    if (is_url(text) || text.starts_with('/')) return normalize_link_target(text);
    const bool relative_step = text == "." || text == ".." || text.starts_with("./") || text.starts_with("../");
    if (!relative_step) {
        struct stat info {};
        if (::stat(std::string(text).c_str(), &info) != 0) return std::string(text);
    }
    std::string joined;
    // A working directory that cannot be read leaves the path as if joined to nothing.
    if (char* cwd = ::getcwd(nullptr, 0)) {
        joined = cwd;
        ::free(cwd);
    }
    joined += '/';
    joined += text;
    return normalize_absolute_path(joined, text);
}

std::string resolve_link_target(std::string_view target, std::optional<std::string_view> base) {
    if (is_url(target) || !base) return normalize_link_target(target);
    if (!base->empty() && base->front() == '/' && (target.empty() || target.front() != '/')) {
        const std::string_view directory = base->substr(0, base->rfind('/') + 1);
        std::string joined(directory);
        joined += target;
        return normalize_link_target(joined);
    }
    return normalize_link_target(target);
}

}  // namespace tolvo
