// How Asio allocates aligned memory in the file that includes this after Asio's headers. The constant
// has internal linkage, so each file keeps the answer of its own configuration.
#pragma once

#include <string_view>

namespace morva {

#if defined(ASIO_HAS_STD_ALIGNED_ALLOC)
constexpr std::string_view kAsioAlignedAllocation = "std::aligned_alloc and std::free";
#else
constexpr std::string_view kAsioAlignedAllocation = "operator new and operator delete";
#endif

}  // namespace morva
