// The decoder's library installs a new-handler of its own as it loads: a
// failed allocation anywhere in the process then throws the library's own
// exception type instead of std::bad_alloc, which the binding turns into
// MemoryError. The module calls this once at import to put the standard
// behaviour back.
#pragma once

namespace tolvo::djvu {

void drop_library_new_handler();

}  // namespace tolvo::djvu
