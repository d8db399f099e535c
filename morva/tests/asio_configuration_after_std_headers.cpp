// The standard headers come first here. With MinGW's posix thread model they define _POSIX_THREADS,
// and with glibc's libstdc++ _GLIBCXX_HAVE_ALIGNED_ALLOC, before Asio reads its configuration.
#include <memory>
#include <thread>

#include <asio/detail/thread.hpp>

#include <string_view>
#include <typeinfo>

#include "asio_aligned_allocation.hpp"

namespace morva {

const std::type_info& asio_thread_type_after_std_headers() {
  return typeid(asio::detail::thread);
}

std::string_view asio_aligned_allocation_after_std_headers() {
  return kAsioAlignedAllocation;
}

}  // namespace morva
