/*
 * Connects a TCP socket to a host and port. host_refusal screens the host first, endpoints_of
 * turns it into endpoints, and asio::async_connect tries them under the time limit. A literal
 * address skips the lookup; a name goes through look_up with the caller's BlockingLookup, or with
 * system_lookup from the shorter overload. Each failure becomes an Error: a refused host as
 * invalid_input, an empty endpoint list as not_found, the deadline as timed out, and a socket
 * error as a system error.
 */
#include "server/open_connection.hpp"

#include <asio/connect.hpp>
#include <asio/ip/address.hpp>
#include <asio/this_coro.hpp>

#include <fmt/format.h>

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "morva/server/host_name.hpp"

namespace morva::server {

using asio::ip::tcp;

namespace {

// An address is taken as it is, without a lookup or its thread; a name is looked up.
asio::awaitable<Result<std::vector<tcp::endpoint>>> endpoints_of(std::string host, std::uint16_t port,
                                                                 const TimeLimit& limit,
                                                                 BlockingLookup lookup) {
  std::error_code not_an_address;
  const auto address = asio::ip::make_address(host, not_an_address);
  // A literal yields exactly one endpoint, with the port attached.
  if (!not_an_address) co_return std::vector{tcp::endpoint(address, port)};
  co_return co_await look_up(std::move(host), port, limit, std::move(lookup));
}

}  // namespace

asio::awaitable<Result<tcp::socket>> open_connection(std::string_view host, std::uint16_t port,
                                                     const TimeLimit& limit) {
  return open_connection(host, port, limit, system_lookup);
}

asio::awaitable<Result<tcp::socket>> open_connection(std::string_view host, std::uint16_t port,
                                                     const TimeLimit& limit, BlockingLookup lookup) {
  if (const auto refusal = host_refusal(host))
    co_return std::unexpected(
        Error::io(IoErrorKind::invalid_input, fmt::format("cannot connect to '{}': {}", host, *refusal)));
  // The view is copied into a string the coroutine owns, then moved into endpoints_of.
  std::string name(host);
  const auto endpoints = co_await endpoints_of(std::move(name), port, limit, std::move(lookup));
  if (!endpoints) co_return std::unexpected(endpoints.error());
  // An empty list is refused here, before any socket is made.
  if (endpoints->empty())
    co_return std::unexpected(Error::io(IoErrorKind::not_found, "could not resolve to any address"));
  tcp::socket socket(co_await asio::this_coro::executor);
  const auto connected = co_await within<tcp::endpoint>(
      limit.duration, [&](auto token) { return asio::async_connect(socket, *endpoints, std::move(token)); });
  // No result from within means the limit ran out before async_connect finished.
  if (!connected) co_return std::unexpected(timed_out("connecting to", limit));
  if (const auto& [error, endpoint] = *connected; error) co_return std::unexpected(Error::system(error));
  co_return socket;
}

}  // namespace morva::server
