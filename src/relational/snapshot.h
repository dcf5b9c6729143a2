// The one snapshot of a live database that every read of a query is made in: the first read of a
// call opens it and takes its moment, and it closes when that call ends, so that a query never sees
// two states of the database and a count and a read of one query agree. A read made outside any
// call opens one for itself, closed after it. A call made while another call reads the same
// database (a signal handler's, or a finalizer's, run in the middle of it) is refused by name: it
// would read in the other's snapshot and change what the other is building.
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
#include <string_view>

namespace tolvo {

class QuerySnapshot : public std::enable_shared_from_this<QuerySnapshot> {
public:
    virtual ~QuerySnapshot() = default;
    QuerySnapshot() = default;
    QuerySnapshot(const QuerySnapshot&) = delete;
    QuerySnapshot& operator=(const QuerySnapshot&) = delete;

    // The moment of the snapshot the read about to be made is made in: a text two snapshots share
    // only when no change was made to the data between them. The message that ends the read
    // unsent where the snapshot cannot be had; the refusal of a nested call is also recorded as
    // the run's failure.
    std::expected<std::string, std::string> moment();
    // After a read: the snapshot of a read outside any call is closed.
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
    // The source's name, which begins its messages ("sqlite"); none by default.
    virtual std::string_view label() const { return {}; }

private:
    void end_call();

    bool open_ = false;
    // The call the snapshot belongs to (0: none, or a read outside any call).
    std::uint64_t owner_ = 0;
    std::string moment_;
    std::optional<std::string> broken_;
};

// Ends a read (`after_read`) however the read ends.
class AfterRead {
public:
    explicit AfterRead(QuerySnapshot& snapshot) : snapshot_(snapshot) {}
    ~AfterRead() { snapshot_.after_read(); }
    AfterRead(const AfterRead&) = delete;
    AfterRead& operator=(const AfterRead&) = delete;

private:
    QuerySnapshot& snapshot_;
};

}  // namespace tolvo
