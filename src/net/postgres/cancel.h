// Asking a PostgreSQL server to stop the statement a connection is running.
#pragma once

struct pg_conn;

namespace tolvo {

// Asks the server to stop the statement the connection is running: closing the connection alone
// leaves it running (a backend notices a client gone only when it next reads or writes), with its
// snapshot and locks held. Sent by libpq's own non-blocking cancel where the loaded libpq has one
// (release 17 on), else by a request made here from the backend's key, else by libpq's blocking
// cancel in a child process. Bounded to a moment: a cancel the server cannot be sent, or does
// not take in time, is given up, and the caller closes the connection all the same.
void cancel_statement(pg_conn* conn);

}  // namespace tolvo
