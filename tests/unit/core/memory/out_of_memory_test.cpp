#include <gtest/gtest.h>

#include <cstddef>
#include <new>

#include "core/memory/out_of_memory.h"

namespace tolvo {
namespace {

#if defined(__SANITIZE_ADDRESS__)
#define SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED_ALLOCATOR 1
#endif
#endif

TEST(OutOfMemory, NamesTheInnermostPlaceAndTheSizeAsked) {
#ifdef SANITIZED_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator keeps the allocation functions";
#endif
    forget_memory_failure();
    const MemoryPlace outer("the stage @| ", "sort_by");
    bool failed = false;
    try {
        const MemoryPlace inner("the reader of ", "xml");
        // Far more than any address space holds, so the allocation fails at once.
        void* huge = ::operator new(std::size_t{1} << 62);
        ::operator delete(huge);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    ASSERT_TRUE(failed);
    EXPECT_EQ(memory_failure_message(),
              "out of memory in the reader of xml: an allocation of 4,611,686,018,427,387,904 bytes "
              "(4294967296.0 GiB) failed");
    forget_memory_failure();
    EXPECT_EQ(memory_failure_message(), "out of memory");
}

TEST(OutOfMemory, AFailureThrownWithoutAnAllocationNamesThePlaceItLeft) {
    forget_memory_failure();
    try {
        const MemoryPlace place("the reader of ", "markdown");
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(memory_failure_message(), "out of memory in the reader of markdown");
    forget_memory_failure();
}

}  // namespace
}  // namespace tolvo
