// The thread-local storage of every loaded shared object, given to a thread before it can run
// out of memory. For a library opened after the program started (the module itself, the C++
// runtime it brings, the libraries opened on first use) the loader allocates a thread's block
// on the thread's first access, and when it finds no memory then it ends the whole process
// instead of failing the access. A thread is given every block up front: at the start of each
// call into the module, and again once a library is opened, so that a run that exhausts memory
// meets an allocation that can fail as one.
#pragma once

namespace tolvo {

// Allocates the calling thread's block of each loaded object that has thread-local storage
// and none for this thread yet. Cheap when nothing was opened since this thread's last call.
void prime_thread_locals();

// Tells the threads that an object was opened, so that the next prime looks again.
void note_library_opened();

// Frees what OpenSSL keeps for the calling thread, when the process has OpenSSL loaded. OpenSSL
// frees a thread's part when the thread ends, under a lock its exit-time cleanup destroys: a
// thread of the host that ends while the process exits (a daemon thread the interpreter ends as
// it finalizes) would free it after that cleanup, and corrupt the heap or crash. A call into the
// module on any thread but the main one leaves none behind; OpenSSL makes it again on its next
// use.
void drop_openssl_thread_state();

}  // namespace tolvo
