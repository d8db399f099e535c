#include "filesystem/fair_shared_mutex.hpp"

namespace varlin::filesystem {

namespace {

// The notice only reports: whatever it throws, its caller keeps its place in line, since every caller
// behind it is let in only after it.
void report_wait(const FairSharedMutex::WaitNotice& waiting) noexcept {
  try {
    waiting();
  } catch (...) {
  }
}

}  // namespace

void FairSharedMutex::enter(bool exclusive, const WaitNotice& waiting) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  const auto may_enter = [this, ticket, exclusive] {
    return next_admitted_ == ticket && !writer_ && (!exclusive || readers_ == 0);
  };
  if (!may_enter()) {
    if (waiting) {
      lock.unlock();
      report_wait(waiting);
      lock.lock();
    }
    turn_.wait(lock, may_enter);
  }
  ++next_admitted_;
  if (exclusive) {
    writer_ = true;
  } else {
    ++readers_;
    // The next in line may be a reader, which shares the lock with this one.
    turn_.notify_all();
  }
}

void FairSharedMutex::lock(const WaitNotice& waiting) {
  enter(true, waiting);
}

void FairSharedMutex::unlock() {
  {
    std::lock_guard lock(mutex_);
    writer_ = false;
  }
  turn_.notify_all();
}

void FairSharedMutex::lock_shared(const WaitNotice& waiting) {
  enter(false, waiting);
}

void FairSharedMutex::unlock_shared() {
  {
    std::lock_guard lock(mutex_);
    if (--readers_ > 0) return;
  }
  turn_.notify_all();
}

}  // namespace varlin::filesystem
