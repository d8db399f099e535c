#include "filesystem/fair_shared_mutex.hpp"

#include <gmock/gmock.h>

#include <chrono>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace varlin::filesystem {
namespace {

using ::testing::ElementsAre;

// A step of a test that one thread takes and another waits for; a step never taken fails the test.
class Signal {
 public:
  void give() { given_.set_value(); }
  void wait() {
    EXPECT_EQ(taken_.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "a lock never waited";
  }

 private:
  std::promise<void> given_;
  std::shared_future<void> taken_ = given_.get_future().share();
};

// Two readers hold the lock when a writer comes, and a third reader comes while the writer waits: the
// writer enters once the first two have left, the third reader after the writer. Readers that find no
// one waiting enter at once, together.
TEST(FairSharedMutex, LetsInWhoeverCameFirstAndReadersTogether) {
  FairSharedMutex lock;
  std::mutex order_mutex;
  std::vector<std::string> order;
  const auto entered = [&](std::string who) {
    std::lock_guard guard(order_mutex);
    order.push_back(std::move(who));
  };
  const auto never = [] { ADD_FAILURE() << "waited though no one was ahead"; };
  lock.lock_shared(never);
  lock.lock_shared(never);

  Signal writer_waits;
  auto writer = std::async(std::launch::async, [&] {
    lock.lock([&] { writer_waits.give(); });
    entered("writer");
    lock.unlock();
  });
  writer_waits.wait();
  Signal reader_waits;
  auto reader = std::async(std::launch::async, [&] {
    lock.lock_shared([&] { reader_waits.give(); });
    entered("later reader");
    lock.unlock_shared();
  });
  reader_waits.wait();

  entered("first readers leave");
  lock.unlock_shared();
  lock.unlock_shared();
  writer.get();
  reader.get();
  EXPECT_THAT(order, ElementsAre("first readers leave", "writer", "later reader"));
}

// Writers come one after another while a reader holds the lock: each enters in its turn, and a reader
// that came between them enters between them.
TEST(FairSharedMutex, WritersAndReadersEnterInTheOrderTheyCame) {
  FairSharedMutex lock;
  std::mutex order_mutex;
  std::vector<std::string> order;
  lock.lock_shared();
  const std::string users[] = {"writer 1", "reader", "writer 2"};
  Signal waits[std::size(users)];
  std::vector<std::future<void>> using_it;
  for (std::size_t i = 0; i < std::size(users); ++i) {
    using_it.push_back(std::async(std::launch::async, [&, i] {
      const bool exclusive = users[i].starts_with("writer");
      const auto notice = [&waits, i] { waits[i].give(); };
      exclusive ? lock.lock(notice) : lock.lock_shared(notice);
      {
        std::lock_guard guard(order_mutex);
        order.push_back(users[i]);
      }
      exclusive ? lock.unlock() : lock.unlock_shared();
    }));
    waits[i].wait();
  }
  lock.unlock_shared();
  for (auto& user : using_it) user.get();
  EXPECT_THAT(order, ElementsAre("writer 1", "reader", "writer 2"));
}

}  // namespace
}  // namespace varlin::filesystem
