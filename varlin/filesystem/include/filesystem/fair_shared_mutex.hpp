#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace varlin::filesystem {

// A readers-writer lock that lets its users in in the order they came: a writer waits only for those
// that came before it, and whoever comes while a writer waits enters after it. No stream of readers
// keeps a writer out, nor a stream of writers the readers, on any platform.
class FairSharedMutex {
 public:
  // Called once when the caller cannot enter at once, after its place in line is taken and before it
  // waits. What it throws is dropped: the caller waits for its turn as if it had returned.
  using WaitNotice = std::function<void()>;

  void lock(const WaitNotice& waiting = {});
  void unlock();
  void lock_shared(const WaitNotice& waiting = {});
  void unlock_shared();

 private:
  void enter(bool exclusive, const WaitNotice& waiting);

  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;    // handed to the next caller
  std::uint64_t next_admitted_ = 0;  // the ticket whose turn it is
  std::size_t readers_ = 0;
  bool writer_ = false;
};

}  // namespace varlin::filesystem
