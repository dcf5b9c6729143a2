// The readers of git's output over arbitrary bytes: the first byte picks the
// command whose output the rest is. Each must take whatever it is given, and
// what it reads must hold what the forms promise (object ids whole, a commit
// stream's ids taken from its header lines, sizes within their digits).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "forges/git/records.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    using namespace tolvo::git;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
        case 0:
            if (const std::optional<CommitRecord> record = parse_commit_record(text))
                for (const std::string& parent : record->parents) check(!parent.empty());
            break;
        case 1:
            for (const auto& [id, record] : parse_commit_stream(text)) check(id.find('\n') == std::string::npos);
            break;
        case 2:
            for (const RefLine& ref : parse_ref_lines(text)) check(ref.name.find('\0') == std::string::npos);
            break;
        case 3:
            for (const TreeEntry& entry : parse_tree_entries(text)) check(entry.mode.find('\t') == std::string::npos);
            break;
        case 4:
            for (const auto& [id, paths] : parse_changed_stream(text))
                for (const std::string& path : paths) check(path.find('\0') == std::string::npos);
            break;
        default:
            if (parse_batch_size(text)) check(!batch_says_missing(text));
            check(!is_object_id(text) || text.size() == 40 || text.size() == 64);
            break;
    }
    return 0;
}
