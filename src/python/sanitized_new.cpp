// Under a sanitizer, the module's own allocation operators: the programs keep the runtime's, and
// the module's calls go through these to the shared runtime's functions, so that the tests can
// fail the nth allocation of a call there too.
#include <cstddef>
#include <new>

#include "core/memory/out_of_memory.h"
#include "core/memory/own_new.h"

#if TOLVO_SANITIZED_ALLOCATOR
namespace {
inline const tolvo::AllocationFunctions& allocation_functions_here() {
    return tolvo::current_allocation_functions();
}
// In place from the module's loading on.
const bool own_operators_noted = (tolvo::note_own_allocation_operators(), true);
}  // namespace
#include "core/memory/own_operators.inc"
#endif
