// What the git adapter knows of one repository: every fact asked of `git`,
// one command at a time or through the two long-lived batch readers, and
// kept for the adapter's life. A command that fails is recorded for the run,
// which starts no further command, and asked again the next time; a missing
// answer (no HEAD, a name git does not resolve, a missing object) is no
// failure.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "forges/git/batch.h"
#include "forges/git/records.h"
#include "forges/git/runner.h"

namespace tolvo::git {

// A blob's bytes, or nothing; `over_cap` when it holds more than a source may.
struct BlobRead {
    std::optional<std::string> bytes;
    bool over_cap = false;
};

// The records of commits by their ids, each where it stays for the repository's life. A listing
// of commits none of which is held yet appends them without a lookup each; they enter the index at
// the next lookup, which a query that reads only the listing's fields never makes. The entries lie
// in a few large blocks, which a long history fills and frees without a node apiece.
class CommitTable {
public:
    struct Entry {
        std::string id;
        CommitRecord record;
    };

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Entry* find(std::string_view id);
    bool contains(std::string_view id) { return find(id) != nullptr; }
    // The entry of `id`, made with `record` when none is held; whether it was made.
    std::pair<Entry*, bool> try_emplace(std::string&& id, CommitRecord&& record);
    // A new entry for an id the caller knows no entry holds, indexed at the next lookup.
    Entry* append_new(std::string&& id, CommitRecord&& record);
    // Drops the entries made from the `size`th on.
    void truncate(std::size_t size);
    template <class Visit>
    void for_each(Visit&& visit) const {
        for (const std::vector<Entry>& block : blocks_)
            for (const Entry& entry : block) visit(entry);
    }

private:
    static constexpr std::size_t kFirstBlock = 64;
    static constexpr std::size_t kLargestBlock = 8192;
    void index_pending();

    // Each block is reserved whole when made and never grows past it, so no entry moves.
    std::vector<std::vector<Entry>> blocks_;
    std::unordered_map<std::string_view, Entry*> index_;
    std::size_t size_ = 0;
    std::size_t indexed_ = 0;  // the entries [0, indexed_) are in the index
};

class Repository {
public:
    explicit Repository(std::string dir) : runner_{std::move(dir)} {}

    const std::string& dir() const { return runner_.dir; }
    // Whether `dir` is inside a repository, by git's own test. HEAD, like every reference, is
    // read when first needed, so that one document answers it and the branches from the same state.
    // The same run names the folder of the repository's objects.
    std::expected<void, GitError> probe();

    // The record of a commit (of the commit a tag ends at), read alone when
    // the history did not bring it; nothing when it cannot be read, or the id
    // names a tree or a blob. It stays where it is for the
    // repository's life (a later read of the history writes over it in place).
    const CommitRecord* commit_record(const std::string& id);
    // Reads in one run the parents of the commits among `ids` that no record holds yet, and of the
    // commits they reach, newest first, up to a count that grows fourfold each time a walk comes back for
    // a commit the last read did not reach: a walk of parents starts a few runs, never one per
    // commit or generation, and a walk of one hop over a long history reads a small part of it.
    // The records hold only the parents until a query reads more of them, which complete_records
    // then reads for all of them in one run. What it cannot read (a tag's id, a run that failed)
    // is left to commit_record.
    void read_ancestry(std::span<const std::string* const> ids);
    // The ids of the whole history, newest first, their records kept on the
    // way; nothing when git failed. Valid until the next read. The records
    // hold `fields` (never the message), and what a record read before held.
    const std::vector<const std::string*>* read_commit_stream(CommitFields fields = kListedCommitFields);
    // Each listed commit's id and record (none where it did not parse) as read_commit_stream keeps
    // them, handed over as git writes them.
    using OnListed = std::function<void(const std::string& id, const CommitRecord* record)>;
    // The same, each commit handed to `on_listed` once kept; only while no commit is held, when
    // no record read later is merged into one handed over. False, with nothing read, when one is.
    const std::vector<const std::string*>* stream_commits(CommitFields fields, const OnListed& on_listed);
    bool holds_no_commits() const { return commits_.empty(); }
    // The first `most` ids of the history, as read_commit_stream lists them: git
    // stops once it wrote them, unless the whole history was read already. How
    // many `history()` and `history_records()` now begin with; nothing when git failed.
    std::optional<std::size_t> read_commit_prefix(std::uint64_t most, CommitFields fields = kListedCommitFields);
    // When a record a listing read lacks one of `fields`: reads, in one run, every field but the
    // message that such records lack, for all of them. A record may still lack them after (git
    // failed, or the run already had).
    void complete_records(CommitFields fields);
    // The ids as the repository keeps them, each where it stays for the repository's life.
    const std::vector<const std::string*>& history() const { return history_; }
    // The records that read brought, one for each of its ids (none where a
    // record did not parse), as commit_record would give them.
    std::span<const CommitRecord* const> history_records() const { return history_records_; }
    // The references of `refs/heads` or `refs/tags`; nothing when git failed.
    std::optional<std::vector<RefLine>> list_refs(std::string_view space);
    // The object HEAD names; nothing for a HEAD that names none, or, the failure recorded, when
    // git cannot read the repository.
    std::optional<std::string> head_target();
    // The commit a revision names; a name is never read as an option.
    std::optional<std::string> resolve_commit_name(std::string_view name);
    // The entries of a tree; `whole`, every entry below it too, each directory
    // before what it holds, named by its path from the tree.
    // The `ls-tree -z` text of it, for parse_tree_entry_views.
    std::optional<std::string> list_tree(const std::string& tree, bool whole = false);
    // How a listing of a whole tree ended: Refused, with no failure recorded, where git cannot
    // list it so and another way may; Failed where the failure (past the size cap, a stop the
    // user asked for, git not started) is recorded and nothing more is to be read. Short of
    // Listed, what was handed over is no whole listing.
    enum class Listing : std::uint8_t { Listed, Refused, Failed };
    // The whole tree of the commit `id` names, as list_tree(tree, true) gives it, without the
    // commit's record, handed to `on_records` as git writes it, in pieces that each end with a
    // whole record, so that it is read while git still lists.
    Listing stream_commit_tree(const std::string& id, const std::function<void(std::string_view records)>& on_records);
    // The `ls-tree -z` text of the top of the commit's tree, its names as bytes as they are, which
    // fan_out_commit_tree can be handed back; nothing, and no failure recorded, when git cannot
    // list it.
    std::optional<std::string> list_commit_top(const std::string& id);
    // The whole listing below each group of the commit's top folders (named as list_commit_top
    // gave them, in their order), the folders themselves first, one run per group, all at once:
    // each group's records go to `on_records` as stream_commit_tree hands them, the groups'
    // pieces interleaved, and `on_end` follows a group's last records; Refused when any run
    // failed.
    Listing fan_out_commit_tree(const std::string& id, const std::vector<std::vector<std::string>>& folders,
                             const std::function<void(std::size_t group, std::string_view records)>& on_records,
                             const std::function<void(std::size_t group)>& on_end);

    // The paths a commit changes against its first parent (every path for a
    // root commit); empty when git failed. Once the history was read, a miss
    // also reads the commits next to it in the history, more of them each time
    // a walk comes back for the next one, so a walk over the whole history
    // starts a few runs rather than one per commit.
    const std::vector<std::string>& changed_paths(const std::string& id);
    // The message of a commit; nothing when it cannot be read. The history comes without its
    // messages: a miss reads the messages of the commits next to it in the history as
    // changed_paths reads their changes.
    const std::string* commit_message(const std::string& id);
    // Reads the messages of every listed id whose record lacks one, in one run.
    void prefetch_messages(std::span<const std::string* const> ids);
    // Whether the changed paths of the commit were read.
    bool changed_known(const std::string& id) const { return changed_.contains(id); }
    // Reads the changed paths of every id not known yet, in one run.
    void prefetch_changed(std::span<const std::string* const> ids);
    // The tag names that point at the commit, in the order of their names.
    std::vector<std::string> tags_of(const std::string& id);
    // The commits that name it as a parent, by byte order of their ids, from
    // the whole history (the caller reads it first); none before it was read.
    std::vector<std::string> children_of(const std::string& id);

    // How many objects the repository holds, loose and packed, as git counts them, counted once: a
    // guide to how large its trees may be. Read from the headers of its pack indexes and its
    // folders of loose objects, where git named their folder, else asked of git; unknown (git
    // failed) counts as many.
    std::uint64_t object_count();
    // Whether the whole tree of the commit `id` names is worth listing in several runs: no when
    // the repository holds fewer than `fewest_entries` objects; else no when its tree objects,
    // read a depth at a time through the contents reader, each distinct one once, are at most
    // `most_folders` besides the top, whatever the entries they list; yes when there are more, or
    // git could not tell. Cheap for a tree of few tree objects: no process of its own once that
    // reader runs. A tree it read whole, each of its modes one that `ls-tree` writes as stored
    // and its listing within the output cap, is kept as its tree objects, which
    // take_counted_trees hands over once.
    bool tree_worth_runs(const std::string& id, std::size_t fewest_entries, std::size_t most_folders);
    // The tree objects of the whole tree of the commit `id` names, when the last tree_worth_runs
    // read it whole; else nothing. By id (the top's under the empty id), each one's entries as
    // `ls-tree -z` writes them, named by their own names alone.
    std::optional<std::unordered_map<std::string, std::string>> take_counted_trees(const std::string& id);
    std::optional<std::uint64_t> object_size(const std::string& oid);
    BlobRead blob_bytes(const std::string& oid, std::uint64_t cap);

private:
    // While git lists the history, the program may run another query on this repository (from a
    // signal handler, which runs while git is waited for, or, while the records of a listing are
    // handed over as git writes them, from a finalizer or a collector's callback): any read or
    // lookup of commits then fails that query, its failure recorded (which fails the listing's
    // query too), for the listing may yet take back the commits it added, and lists each one it
    // did not hold before as new. False when no history is being listed.
    bool refused_while_listing();
    // head_target through its own run of rev-parse.
    std::optional<std::string> head_by_rev_parse();
    // The span of history the last miss of a walk read, and how many it read.
    struct WalkWindow {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t size = 0;
    };

    // Reads the history, or its first `most` commits; false when git failed.
    bool read_history(std::optional<std::uint64_t> most, CommitFields fields, const OnListed* on_listed = nullptr);
    // Reads `fields` of the held commits `input` names, one id a line, in one run, into their
    // records; false when git failed.
    bool read_fields(const std::string& input, CommitFields fields);
    // The ids one miss at `id` reads, by the walk's last window; none when it reads `id` alone.
    std::span<const std::string* const> walk_window(WalkWindow& window, const std::string& id);

    CommitTable commits_;
    // The records a listing read without some of the listed fields, by their ids, in the order read.
    std::vector<std::pair<const std::string*, CommitRecord*>> partial_;
    std::unordered_map<std::string, std::vector<std::string>> changed_;
    std::optional<std::unordered_map<std::string, std::vector<std::string>>> tag_index_;
    std::optional<std::unordered_map<std::string, std::vector<std::string>>> children_index_;
    bool history_read_ = false;  // the whole history was read once
    // The history (or its beginning) in its listed order and each id's place
    // in it, made at the first miss of changed paths after the history was read.
    std::vector<const std::string*> history_;
    std::vector<const CommitRecord*> history_records_;
    // The ids of listed commits whose records did not parse, which the history names.
    std::unordered_set<std::string> unheld_ids_;
    std::unordered_map<std::string_view, std::size_t> history_places_;
    // How many commits the next read of ancestry lists; none once such a read failed, when a walk
    // reads a commit at a time.
    std::size_t ancestry_count_ = 1024;
    // The parents the last read of ancestry named but did not list: where a walk past it goes on.
    std::vector<std::string> ancestry_edge_;
    WalkWindow changed_window_;
    WalkWindow message_window_;
    std::optional<std::uint64_t> object_count_;
    // The folder of the repository's own objects as git named it (from the folder git runs in);
    // empty when it did not.
    std::string objects_dir_;
    // Whether git is listing the history now (refused_while_listing).
    bool listing_ = false;
    std::unique_ptr<BatchReader> size_reader_;
    std::unique_ptr<BatchReader> blob_reader_;
    // The top of the last tree tree_worth_runs counted, as list_commit_top gives it, and the commit.
    std::string counted_commit_;
    std::string counted_top_;
    // The tree objects of the last tree tree_worth_runs read whole, and the commit.
    std::string whole_commit_;
    std::unordered_map<std::string, std::string> whole_trees_;
    GitRunner runner_;
};

}  // namespace tolvo::git
