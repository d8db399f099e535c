/*
 * Runs the three fake servers on one io_context with a thread of its own. Each acceptor loop
 * spawns a coroutine per connection that reads length-framed requests, gets an Answer from its
 * Conversation, waits on the held-answers timer when the state marks the answer held, and writes
 * the replies. All connections share one HostState, and the test-side methods lock its mutex to
 * read the record or plan faults. Network work happens only on its thread, so stop() and
 * release_held() post there; stop() then joins, and the destructor calls it.
 */
#include "fake_ibmi/host/fake_host.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <set>
#include <thread>

#include <asio/buffer.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "fake_ibmi/host/conversation.hpp"

namespace fake_ibmi {
namespace {

using asio::ip::tcp;
// Awaited operations return their error code in a tuple instead of throwing, so a closed socket or
// acceptor just ends the loop that awaits it.
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// The length field counts the whole packet, its own four bytes included. A length outside 20 to 16
// MiB ends the connection without a reply.
constexpr std::uint32_t kMinPacketLength = 20;
constexpr std::uint32_t kMaxPacketLength = 16 * 1024 * 1024;

// Each connection gets a new conversation of its service, and all of them share the one state.
std::unique_ptr<Conversation> start_conversation(Service service, std::shared_ptr<HostState> state) {
  switch (service) {
    case Service::signon: return start_signon_conversation(std::move(state));
    case Service::file: return start_file_conversation(std::move(state));
    case Service::command: return start_command_conversation(std::move(state));
  }
  return nullptr;
}

// One request packet, or nothing when the stream ends or announces an impossible length.
asio::awaitable<std::optional<Bytes>> read_packet(tcp::socket& socket) {
  Bytes packet(4);
  const auto [error, got] = co_await asio::async_read(socket, asio::buffer(packet), use_tuple);
  if (error) co_return std::nullopt;
  // The length is big-endian: bytes 00 00 00 18 give 24, so the packet grows to 24 and the
  // remaining 20 bytes are read after the 4 already there.
  const std::uint32_t length = std::uint32_t{packet[0]} << 24 | std::uint32_t{packet[1]} << 16 |
                               std::uint32_t{packet[2]} << 8 | packet[3];
  if (length < kMinPacketLength || length > kMaxPacketLength) co_return std::nullopt;
  packet.resize(length);
  const auto [rest_error, rest] =
      co_await asio::async_read(socket, asio::buffer(packet.data() + 4, length - 4), use_tuple);
  if (rest_error) co_return std::nullopt;
  co_return packet;
}

std::size_t count_of(const std::vector<ServedRequest>& served, RequestKind kind) {
  return static_cast<std::size_t>(std::ranges::count(served, kind, &ServedRequest::kind));
}

}  // namespace

// Everything here runs on the servers' thread, apart from construction and the join in stop().
struct FakeHost::Network {
  asio::io_context io;
  std::array<tcp::acceptor, 3> acceptors{tcp::acceptor(io), tcp::acceptor(io), tcp::acceptor(io)};
  // Open connections, owned here so that close_all() can reach them; each converse() removes its
  // own.
  std::set<std::shared_ptr<tcp::socket>> sockets;
  // Answers held back wait on it; cancelling it lets them all go.
  asio::steady_timer held_answers{io, asio::steady_timer::time_point::max()};
  std::thread thread;

  // Port 0 lets the system choose, and the port actually bound is returned. Failures throw, since
  // these calls take no error code.
  std::uint16_t listen(tcp::acceptor& acceptor, const asio::ip::address& address, std::uint16_t port) {
    const tcp::endpoint endpoint(address, port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    return acceptor.local_endpoint().port();
  }

  void spawn(asio::awaitable<void> task) {
    asio::co_spawn(io, std::move(task), [](std::exception_ptr failure) {
      if (!failure) return;
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "fake IBM i: connection failed: %s\n", error.what());
      }
    });
  }

  asio::awaitable<void> accept(tcp::acceptor& acceptor, Service service, std::shared_ptr<HostState> state) {
    while (true) {
      auto socket = std::make_shared<tcp::socket>(io);
      const auto [error] = co_await acceptor.async_accept(*socket, use_tuple);
      if (error) co_return;
      sockets.insert(socket);
      spawn(converse(socket, start_conversation(service, state), state));
    }
  }

  asio::awaitable<void> converse(std::shared_ptr<tcp::socket> socket,
                                 std::unique_ptr<Conversation> conversation,
                                 std::shared_ptr<HostState> state) {
    while (true) {
      const auto request = co_await read_packet(*socket);
      if (!request) break;
      const Answer answer = conversation->answer(*request);
      // Nothing is awaited between answer() and this call, so on the single server thread no other
      // connection can set or take the held mark in between. The timer never expires by itself, so
      // the wait ends only when release_held() or close_all() cancels it.
      if (state->take_held_answer()) co_await held_answers.async_wait(use_tuple);
      // All replies of one answer go out in one gathered write, in order. A write error, or an
      // answer asking to close, ends the connection.
      std::vector<asio::const_buffer> replies;
      for (const Bytes& reply : answer.replies) replies.push_back(asio::buffer(reply));
      const auto [error, written] = co_await asio::async_write(*socket, replies, use_tuple);
      if (error || answer.close) break;
    }
    std::error_code ignored;
    socket->close(ignored);
    sockets.erase(socket);
  }

  // Closing the acceptors and sockets and cancelling the timer fails every pending wait, so the
  // coroutines end, io.run() returns and stop() can join.
  void close_all() {
    std::error_code ignored;
    for (auto& acceptor : acceptors) acceptor.close(ignored);
    held_answers.cancel();
    for (const auto& socket : sockets) socket->close(ignored);
  }
};

FakeHost::FakeHost(IfsTree tree, HostSettings settings, const std::string& address, HostPorts ports)
    : state_(std::make_shared<HostState>(std::move(tree), std::move(settings))),
      address_(address),
      network_(std::make_unique<Network>()) {
  // All three ports are bound before the thread starts, so a bind failure throws out of the
  // constructor with no thread running.
  const auto ip = asio::ip::make_address(address);
  Network& network = *network_;
  ports_.signon = network.listen(network.acceptors[0], ip, ports.signon);
  ports_.file = network.listen(network.acceptors[1], ip, ports.file);
  ports_.command = network.listen(network.acceptors[2], ip, ports.command);
  network.spawn(network.accept(network.acceptors[0], Service::signon, state_));
  network.spawn(network.accept(network.acceptors[1], Service::file, state_));
  network.spawn(network.accept(network.acceptors[2], Service::command, state_));
  network.thread = std::thread([&network] { network.io.run(); });
}

FakeHost::~FakeHost() {
  stop();
}

void FakeHost::stop() {
  // A joined thread is no longer joinable, so a second stop(), such as the destructor's, does
  // nothing.
  if (!network_->thread.joinable()) return;
  // close_all() touches the sockets, so it runs on the server thread, not here.
  asio::post(network_->io, [network = network_.get()] { network->close_all(); });
  network_->thread.join();
}

std::vector<ServedRequest> FakeHost::requests() const {
  const std::lock_guard lock(state_->mutex);
  return state_->served;
}

std::size_t FakeHost::count(RequestKind kind) const {
  const std::lock_guard lock(state_->mutex);
  return count_of(state_->served, kind);
}

bool FakeHost::wait_for(RequestKind kind, std::size_t number) const {
  std::unique_lock lock(state_->mutex);
  // admit() notifies each time a request is recorded. The predicate is rechecked on each wake-up,
  // and false comes back after 10 seconds without enough.
  return state_->admitted.wait_for(lock, std::chrono::seconds(10),
                                   [&] { return count_of(state_->served, kind) >= number; });
}

void FakeHost::clear_requests() {
  const std::lock_guard lock(state_->mutex);
  state_->served.clear();
}

// With served_first 2, the next two requests of the kind are served as usual and the third gets
// the failure reply.
void FakeHost::fail_next(RequestKind kind, std::uint32_t return_code, std::size_t served_first) {
  const std::lock_guard lock(state_->mutex);
  state_->faults.push_back(
      {.kind = kind, .return_code = return_code, .close = true, .served_first = served_first});
}

void FakeHost::drop_next(RequestKind kind) {
  const std::lock_guard lock(state_->mutex);
  state_->faults.push_back({.kind = kind, .return_code = std::nullopt, .close = true, .served_first = 0});
}

void FakeHost::hang_next(RequestKind kind) {
  const std::lock_guard lock(state_->mutex);
  state_->faults.push_back({.kind = kind, .return_code = std::nullopt, .close = false, .served_first = 0});
}

void FakeHost::hold_next(RequestKind kind) {
  const std::lock_guard lock(state_->mutex);
  state_->faults.push_back(
      {.kind = kind, .return_code = std::nullopt, .close = false, .served_first = 0, .hold = true});
}

void FakeHost::release_held() {
  // Only answers already waiting are let go. The timer still expires at the far end of time, so an
  // answer held after this waits for the next release.
  asio::post(network_->io, [network = network_.get()] { network->held_answers.cancel(); });
}

void FakeHost::set_silent(bool silent) {
  const std::lock_guard lock(state_->mutex);
  state_->silent = silent;
}

}  // namespace fake_ibmi
