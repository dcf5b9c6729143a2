// The decoder's library installs a new-handler of its own as it loads: a
// failed allocation anywhere in the process then throws the library's own
// exception type instead of std::bad_alloc, which the binding turns into
// MemoryError. The decoder calls this once the library is loaded to put the
// standard behaviour back.
#pragma once

namespace tolvo::djvu {

void drop_library_new_handler();

}  // namespace tolvo::djvu
