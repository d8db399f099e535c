#include "filesystem/fair_shared_mutex.hpp"

#include <gmock/gmock.h>

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace varlin::filesystem {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// How long a test waits for what another thread does: a bound for when it never comes.
constexpr std::chrono::seconds kWaitBound{20};

// A step of a test that one thread takes and another waits for; a step never taken fails the test.
// Copies share the step, so a thread left waiting on the lock may hold one after its test has ended.
class Signal {
 public:
  void give() const { given_->set_value(); }
  void wait() const {
    EXPECT_EQ(taken_.wait_for(kWaitBound), std::future_status::ready) << "a lock never waited";
  }

 private:
  std::shared_ptr<std::promise<void>> given_ = std::make_shared<std::promise<void>>();
  std::shared_future<void> taken_ = given_->get_future().share();
};

// The lock and the order in which its callers entered. The callers' threads share it, so one that the
// lock never lets in fails its test, is left behind, and touches nothing the test has destroyed.
struct Line {
  FairSharedMutex lock;
  std::mutex order_mutex;
  std::vector<std::string> order;

  void entered(std::string who) {
    std::lock_guard guard(order_mutex);
    order.push_back(std::move(who));
  }
  std::vector<std::string> entered_so_far() {
    std::lock_guard guard(order_mutex);
    return order;
  }
};

struct Caller {
  std::string name;
  bool exclusive;
  bool notice_throws = false;  // as a log line does when it cannot be allocated
};

class FairSharedMutexTest : public ::testing::Test {
 protected:
  // Runs `caller` on a thread of its own, which is left behind when the lock never lets it in.
  std::future<void> start(std::function<void(Line&)> caller) const {
    std::packaged_task<void()> task([line = line_, caller = std::move(caller)] { caller(*line); });
    auto done = task.get_future();
    std::thread(std::move(task)).detach();
    return done;
  }

  // Whether the caller has entered and left within the bound, the lock throwing nothing at it.
  static bool let_in(std::future<void>& caller) {
    if (caller.wait_for(kWaitBound) != std::future_status::ready) return false;
    try {
      caller.get();
    } catch (const std::exception& failure) {
      ADD_FAILURE() << "the lock threw " << failure.what();
      return false;
    }
    return true;
  }

  // The callers come one after another while a reader holds the lock, each taking its place in line
  // before the next comes: once the reader has left, each enters in its turn.
  void expect_let_in_as_they_came(const std::vector<Caller>& callers) const {
    line_->lock.lock_shared();
    std::vector<std::future<void>> using_it;
    for (const Caller& caller : callers) {
      const Signal waits;
      using_it.push_back(start([caller, waits](Line& line) {
        const auto notice = [&caller, waits] {
          waits.give();
          if (caller.notice_throws) throw std::bad_alloc();
        };
        caller.exclusive ? line.lock.lock(notice) : line.lock.lock_shared(notice);
        line.entered(caller.name);
        caller.exclusive ? line.lock.unlock() : line.lock.unlock_shared();
      }));
      waits.wait();
    }
    line_->lock.unlock_shared();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < callers.size(); ++i) {
      EXPECT_TRUE(let_in(using_it[i])) << callers[i].name << " was never let in";
      names.push_back(callers[i].name);
    }
    EXPECT_THAT(line_->entered_so_far(), ElementsAreArray(names));
  }

  std::shared_ptr<Line> line_ = std::make_shared<Line>();
};

// Two readers hold the lock when a writer comes, and a third reader comes while the writer waits: the
// writer enters once the first two have left, the third reader after the writer. Readers that find no
// one waiting enter at once, together.
TEST_F(FairSharedMutexTest, LetsInWhoeverCameFirstAndReadersTogether) {
  const auto never = [] { ADD_FAILURE() << "waited though no one was ahead"; };
  line_->lock.lock_shared(never);
  line_->lock.lock_shared(never);

  const Signal writer_waits;
  auto writer = start([writer_waits](Line& line) {
    line.lock.lock([writer_waits] { writer_waits.give(); });
    line.entered("writer");
    line.lock.unlock();
  });
  writer_waits.wait();
  const Signal reader_waits;
  auto reader = start([reader_waits](Line& line) {
    line.lock.lock_shared([reader_waits] { reader_waits.give(); });
    line.entered("later reader");
    line.lock.unlock_shared();
  });
  reader_waits.wait();

  line_->entered("first readers leave");
  line_->lock.unlock_shared();
  line_->lock.unlock_shared();
  EXPECT_TRUE(let_in(writer)) << "the writer was never let in";
  EXPECT_TRUE(let_in(reader)) << "the later reader was never let in";
  EXPECT_THAT(line_->entered_so_far(), ElementsAre("first readers leave", "writer", "later reader"));
}

// Writers come one after another while a reader holds the lock: each enters in its turn, and a reader
// that came between them enters between them.
TEST_F(FairSharedMutexTest, WritersAndReadersEnterInTheOrderTheyCame) {
  expect_let_in_as_they_came({{"writer 1", true}, {"reader", false}, {"writer 2", true}});
}

// A wait notice that fails costs no one a turn: its caller enters in its turn, and so does everyone who
// came after it.
TEST_F(FairSharedMutexTest, ANoticeThatThrowsCostsNoOneTheirTurn) {
  expect_let_in_as_they_came({{"writer whose notice throws", true, true},
                              {"reader whose notice throws", false, true},
                              {"writer", true},
                              {"reader", false}});
}

}  // namespace
}  // namespace varlin::filesystem
