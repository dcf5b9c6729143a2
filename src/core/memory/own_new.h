// Whether this build replaces the allocation functions with its own (core/memory/out_of_memory.cpp),
// which note what a failure asked for and let the tests make the nth allocation fail.
//
// A plain build replaces them in every program and in the module. A sanitizer's runtime defines
// them itself: a program linked with its static runtime would hold two definitions, so there the
// module alone, which binds the shared runtime's functions at run time, gets ours
// (python/sanitized_new.cpp).
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOLVO_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TOLVO_SANITIZED_ALLOCATOR 1
#endif
#endif
#ifndef TOLVO_SANITIZED_ALLOCATOR
#define TOLVO_SANITIZED_ALLOCATOR 0
#endif

namespace tolvo {

struct AllocationFunctions;
// The functions the allocation operators of this copy of the code go through.
const AllocationFunctions& current_allocation_functions();
// Called once the module's own operators are in place under a sanitizer.
void note_own_allocation_operators();

}  // namespace tolvo
