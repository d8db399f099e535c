// Asio comes first here, before any standard header could define _POSIX_THREADS or declare
// aligned_alloc.
#include <asio/detail/thread.hpp>

#include <gtest/gtest.h>

#include <string_view>
#include <typeinfo>

#include "asio_aligned_allocation.hpp"

namespace morva {

const std::type_info& asio_thread_type_after_std_headers();
std::string_view asio_aligned_allocation_after_std_headers();

namespace {

// Files that disagree on Asio's thread type link two layouts of the same io_context code: a thread
// started as one kind is joined as the other.
TEST(AsioConfiguration, ThreadTypeDoesNotDependOnIncludeOrder) {
  EXPECT_STREQ(typeid(asio::detail::thread).name(), asio_thread_type_after_std_headers().name());
}

// Files that disagree on how Asio allocates aligned memory link two definitions of its inline
// aligned_new and aligned_delete: memory taken with one is given back with the other.
TEST(AsioConfiguration, AlignedAllocationDoesNotDependOnIncludeOrder) {
  EXPECT_EQ(kAsioAlignedAllocation, asio_aligned_allocation_after_std_headers());
}

}  // namespace
}  // namespace morva
