// libpq's functions that only some of its releases have.
#pragma once

namespace tolvo {

// The loaded libpq's function of that name; none where the library lacks it or cannot be loaded.
void* pq_function_if_present(const char* name);

}  // namespace tolvo
