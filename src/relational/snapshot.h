// The one snapshot of a live database that every read of a query is made in: the first read of a
// query opens it and takes its moment, and it closes when the outermost run ends, so that a query
// never sees two states of the database and a count and a read of one query agree. A read made
// outside any query opens one for itself, closed after it.
//
// Once a read of the query broke the snapshot (a statement given up, cancelled or lost with its
// connection), every later read of that query fails with the same message unsent: nothing is sent
// again on a new connection, whose snapshot would be another moment.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace tolvo {

class QuerySnapshot : public std::enable_shared_from_this<QuerySnapshot> {
public:
    virtual ~QuerySnapshot() = default;
    QuerySnapshot() = default;
    QuerySnapshot(const QuerySnapshot&) = delete;
    QuerySnapshot& operator=(const QuerySnapshot&) = delete;

    // The moment of the snapshot the read about to be made is made in: a text two snapshots share
    // only when no change was made to the data between them. The message that ends the read
    // unsent where the snapshot cannot be had.
    std::expected<std::string, std::string> moment();
    // After a read: the snapshot of a read outside any query is closed.
    void after_read();

    // What became of the snapshot open since the last read.
    struct Health {
        enum class State : std::uint8_t { Usable, Ended, Broken };
        State state = State::Usable;
        std::string message;  // why it broke
    };

protected:
    // Opens a snapshot; its moment, or why none could be opened.
    virtual std::expected<std::string, std::string> open() = 0;
    // Usable; ended by a statement the server refused for what it asked (another snapshot may be
    // opened for the next read); or broken (the query reads nothing more).
    virtual Health health() = 0;
    virtual void close() = 0;

private:
    void end_run();

    bool open_ = false;
    bool in_run_ = false;
    std::string moment_;
    std::optional<std::string> broken_;
};

}  // namespace tolvo
