#include "text/readers/djvu/new_handler.h"

#include <new>

namespace tolvo::djvu {

void drop_library_new_handler() { std::set_new_handler(nullptr); }

}  // namespace tolvo::djvu
