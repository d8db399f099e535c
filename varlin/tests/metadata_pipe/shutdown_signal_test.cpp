#include "metadata_pipe/shutdown_signal.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <optional>

namespace varlin::metadata_pipe {
namespace {

asio::awaitable<void> note_shutdown(std::shared_ptr<ShutdownChannel> channel, bool& seen) {
  co_await wait_for_shutdown(std::move(channel));
  seen = true;
}

// Runs a wait for the signal until it ends, or for `time` at most; `act` sends, releases or does nothing
// to the sender.
template <typename Act>
bool shutdown_seen(Act act, std::chrono::milliseconds time) {
  asio::io_context io;
  auto signal = ShutdownSignal::create(io.get_executor());
  bool seen = false;
  asio::co_spawn(io, note_shutdown(signal.channel, seen), asio::detached);
  std::optional<ShutdownSender> sender(std::move(signal.sender));
  act(sender);
  io.run_for(time);
  return seen;
}

TEST(ShutdownSignal, SendAndReleaseBothStop) {
  constexpr std::chrono::seconds kBound(10);
  EXPECT_TRUE(shutdown_seen([](std::optional<ShutdownSender>& sender) { sender->send(); }, kBound));
  EXPECT_TRUE(shutdown_seen([](std::optional<ShutdownSender>& sender) { sender.reset(); }, kBound));
  EXPECT_TRUE(shutdown_seen(
      [](std::optional<ShutdownSender>& sender) { ShutdownSender moved(std::move(*sender)); }, kBound));
  // Nothing ends this wait; it is still waiting when its time is up.
  EXPECT_FALSE(shutdown_seen([](std::optional<ShutdownSender>&) {}, std::chrono::milliseconds(200)));
}

}  // namespace
}  // namespace varlin::metadata_pipe
