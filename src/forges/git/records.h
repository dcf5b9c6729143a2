// The records the git adapter reads out of `git`'s output, and the parsers
// that make them. Each parser takes one command's whole output as text and
// never fails: what does not fit its form is left out.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvo::git {

// The fields of a commit's record, one bit each, so that a listing asks git only for those a
// query reads and a record says which of them it holds.
using CommitFields = std::uint16_t;
inline constexpr CommitFields kAuthorField = 1U << 0;     // %an
inline constexpr CommitFields kEmailField = 1U << 1;      // %ae
inline constexpr CommitFields kDateField = 1U << 2;       // %at, and %ad (--date=raw) for its zone
inline constexpr CommitFields kCommitterField = 1U << 3;  // %cn
inline constexpr CommitFields kSubjectField = 1U << 4;    // %s
inline constexpr CommitFields kMessageField = 1U << 5;    // %B
inline constexpr CommitFields kTreeField = 1U << 6;       // %T
inline constexpr CommitFields kParentsField = 1U << 7;    // %P
inline constexpr CommitFields kAllCommitFields = 0xFF;
// What a listing of the history may ask: messages are read apart, when a query reads them.
inline constexpr CommitFields kListedCommitFields = kAllCommitFields & ~kMessageField;

// One commit as its formatted line gives it.
struct CommitRecord {
    std::string author;
    std::string author_email;
    std::string committer;
    std::string subject;
    std::string message;  // trailing white space removed
    // The fields read; the others are empty until they are read. The history is listed without
    // messages, and with only the fields the query reads when it names them.
    CommitFields read = kAllCommitFields;
    std::string tree;
    std::vector<std::string> parents;  // in git's order; none for a root commit
    std::int64_t author_time = 0;
    std::optional<std::int16_t> author_offset;  // minutes east of UTC
};

// One reference: its short name and the object it finally points at (an
// annotated tag's commit, a branch's or lightweight tag's own object).
struct RefLine {
    std::string name;
    std::string target;
};

// One entry of a tree listing, as git prints it.
struct TreeEntry {
    std::string name;
    std::string oid;
    std::string type;  // "blob", "tree", or "commit" for a submodule
    std::string mode;  // the octal text, never interpreted
};

// The same, as views into the listing's text.
struct TreeEntryView {
    std::string_view name;
    std::string_view oid;
    std::string_view type;
    std::string_view mode;
    std::string_view head;  // "MODE TYPE OID" as the record holds them, from which split_tree_entry_head reads them again
};

using CommitStream = std::vector<std::pair<std::string, std::optional<CommitRecord>>>;
using ChangedPaths = std::vector<std::pair<std::string, std::vector<std::string>>>;

// A full object id as git prints it: 40 (SHA-1) or 64 (SHA-256) lower-case
// hexadecimal digits. Only such a text is ever handed back to git as an id.
bool is_object_id(std::string_view text);

// An optional "+" and decimal digits, without overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

// The fields of one commit, separated by NULs: author, e-mail, author time,
// committer, subject, message, tree, parents and (optionally) the author date
// whose last word, its zone, gives the offset. Fewer than eight fields give nothing.
std::optional<CommitRecord> parse_commit_record(std::string_view text);
// The same for a record of only `fields`, in that order, as commit_format writes them.
std::optional<CommitRecord> parse_commit_record(std::string_view text, CommitFields fields);
// git's format of a record of `fields`: the placeholders in the order above, separated by NULs,
// ending in a field that holds no U+001E (an empty one after the NUL where the last asked may hold
// one), so that a record's end is found after its count of NULs. The command that writes it is
// given kCommitDateOption too, the form of the date whose zone the record reads.
std::string commit_format(CommitFields fields);
inline constexpr const char* kCommitDateOption = "--date=raw";
// Copies the fields `fresh` read into `kept`, which keeps the others.
void merge_commit_record(CommitRecord& kept, CommitRecord&& fresh);

// Reads the commits of a `rev-list --format` run whose records end in U+001E
// piece by piece, as git writes them: each commit, with its record when it
// parsed, goes to `on_commit` as soon as its record is whole. A record is
// taken by its count of NUL separators, which no field can hold, so a U+001E
// inside a message neither cuts its commit short nor starts a commit of its
// own. Bytes that are not UTF-8 read as U+FFFD, record by record, just as
// they would in the whole output.
class CommitStreamReader {
public:
    // Handed over to be moved from.
    using OnCommit = std::function<void(std::string&& id, std::optional<CommitRecord>&& record)>;
    // Records of `fields` in commit_format's form; of every field, in the form of the one-commit
    // record with the date of its zone last.
    explicit CommitStreamReader(OnCommit on_commit, CommitFields fields = kAllCommitFields);

    // The next piece of the output, cut anywhere.
    void feed(std::string_view piece);
    // The output ended: what is left is read as its last records.
    void finish();

private:
    // Reads the whole records at the start of what is pending and keeps the
    // rest; `at_end` reads the rest as well.
    void read_records(bool at_end);

    OnCommit on_commit_;
    std::string pending_;
    CommitFields fields_;
    int separators_;  // the NULs of one record
};

// The commits of a whole `rev-list --format` output, read as above.
CommitStream parse_commit_stream(std::string_view output, CommitFields fields = kAllCommitFields);

// `for-each-ref` lines of name, object and peeled object, NUL-separated.
std::vector<RefLine> parse_ref_lines(std::string_view output);

// `ls-tree -z` records: mode, type and object id, a tab, the name.
std::vector<TreeEntryView> parse_tree_entry_views(std::string_view output);
// The mode, type and object id of a record's head, the name left empty; nothing for a head
// without two spaces.
inline std::optional<TreeEntryView> split_tree_entry_head(std::string_view head) {
    const std::size_t first = head.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : head.find(' ', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::size_t third = head.find(' ', second + 1);
    return TreeEntryView{{},
                         head.substr(second + 1, third == std::string_view::npos ? third : third - second - 1),
                         head.substr(first + 1, second - first - 1), head.substr(0, first), head};
}
// How many records an `ls-tree -z` text holds at most: its NUL bytes, and a last record without one.
inline std::size_t tree_record_bound(std::string_view output) {
    std::size_t count = 1;
    for (const char* at = output.data(), *end = at + output.size();
         (at = static_cast<const char*>(std::memchr(at, '\0', static_cast<std::size_t>(end - at)))) != nullptr; ++at)
        ++count;
    return count;
}
// The same records handed to `visit` one at a time, in their order.
template <class Visit>
void for_each_tree_entry(std::string_view output, Visit&& visit) {
    std::size_t at = 0;
    while (at < output.size()) {
        std::size_t end = output.find('\0', at);
        if (end == std::string_view::npos) end = output.size();
        const std::string_view record = output.substr(at, end - at);
        at = end + 1;
        const std::size_t tab = record.find('\t');
        if (tab == std::string_view::npos) continue;
        std::optional<TreeEntryView> entry = split_tree_entry_head(record.substr(0, tab));
        if (!entry) continue;
        entry->name = record.substr(tab + 1);
        visit(*entry);
    }
}
// The same, each entry owning its texts.
std::vector<TreeEntry> parse_tree_entries(std::string_view output);

// `diff-tree --stdin --always --raw -z` output: each commit id the run
// printed, with the paths it changes in output order.
ChangedPaths parse_changed_stream(std::string_view output);

// The size a `cat-file --batch` header line announces; nothing for a
// missing object or a line of another form.
std::optional<std::uint64_t> parse_batch_size(std::string_view line);
// Whether the header line says the object is missing.
bool batch_says_missing(std::string_view line);

}  // namespace tolvo::git
