// fake_ibmi_server: a fake IBM i for the demo and for end-to-end tests of the mount program. It serves a
// tree described in JSON (the built-in demo by default) with the sign-on, file and remote-command
// servers on one address, prints one line when it is ready and stops on SIGINT, SIGTERM or the end
// of its standard input. A Windows program under Wine can hand a native child files but no pipes, and
// Wine starts the child through a process that ends at once, so it can also be stopped by creating a
// file, and end with a connection that its starter holds: a process's sockets close however it ends.
// While a silence file exists, it reads requests and answers none, like an IBM i that stopped
// answering.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>

#include "fake_ibmi/host/fake_host.hpp"
#include "fake_ibmi/host/host_description.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: fake_ibmi_server [--address ADDRESS] [--tree FILE.json] [--signon-port N] [--file-port N]\n"
    "                        [--command-port N] [--keep-stdin] [--stop-file FILE]\n"
    "                        [--lifeline ADDRESS:PORT] [--silence-file FILE] [--help]\n"
    "Serves a fake IBM i on ADDRESS (127.0.0.2) at the IBM i ports (8476, 8473, 8475; 0 lets the system\n"
    "choose) until SIGINT, SIGTERM or the end of standard input (with --keep-stdin, signals only), once\n"
    "FILE exists, or (with --lifeline) once the connection it makes at its start to ADDRESS:PORT ends,\n"
    "as it does when the process listening there ends. While the silence file exists, requests are\n"
    "read and none is answered.\n";

constexpr auto kWatchInterval = std::chrono::milliseconds(100);
// The lifeline is on this machine, where a connect is taken or refused at once.
constexpr auto kLifelineConnectLimit = std::chrono::seconds(10);

using asio::ip::tcp;

struct Options {
  std::string address = "127.0.0.2";
  std::optional<std::string> tree;
  fake_ibmi::HostPorts ports = fake_ibmi::kIbmiPorts;
  bool watch_stdin = true;
  std::optional<std::string> stop_file;
  std::optional<std::string> silence_file;
  std::optional<tcp::endpoint> lifeline;
  bool help = false;
};

std::optional<std::uint16_t> port_of(std::string_view text) {
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return port;
}

// ADDRESS:PORT, the address an IPv4 or IPv6 one.
std::optional<tcp::endpoint> endpoint_of(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto port = port_of(text.substr(colon + 1));
  std::error_code not_an_address;
  const auto address = asio::ip::make_address(std::string(text.substr(0, colon)), not_an_address);
  if (!port || not_an_address) return std::nullopt;
  return tcp::endpoint(address, *port);
}

// The options, or a message for standard error.
std::optional<Options> parse_options(int argc, char** argv, std::string& error) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--keep-stdin") {
      options.watch_stdin = false;
      continue;
    }
    if (option == "--help") {
      // Help is given whatever follows it.
      options.help = true;
      return options;
    }
    if (i + 1 == argc) {
      error = "missing value of " + std::string(option);
      return std::nullopt;
    }
    const std::string_view value = argv[++i];
    std::uint16_t* port = option == "--signon-port"    ? &options.ports.signon
                          : option == "--file-port"    ? &options.ports.file
                          : option == "--command-port" ? &options.ports.command
                                                       : nullptr;
    if (option == "--address") {
      options.address = value;
    } else if (option == "--tree") {
      options.tree = value;
    } else if (option == "--stop-file") {
      options.stop_file = value;
    } else if (option == "--silence-file") {
      options.silence_file = value;
    } else if (option == "--lifeline") {
      options.lifeline = endpoint_of(value);
      if (!options.lifeline) {
        error = "invalid lifeline " + std::string(value) + ", not ADDRESS:PORT";
        return std::nullopt;
      }
    } else if (port != nullptr && port_of(value)) {
      *port = *port_of(value);
    } else {
      error =
          port != nullptr ? "invalid port " + std::string(value) : "unknown option " + std::string(option);
      return std::nullopt;
    }
  }
  return options;
}

bool exists(const std::optional<std::string>& file) {
  return file && access(file->c_str(), F_OK) == 0;
}

void announce_silence(bool silent) {
  std::printf(silent ? "fake IBM i fell silent\n" : "fake IBM i answers again\n");
  std::fflush(stdout);
}

// Makes the host silent while the silence file exists, saying so on a line when that changes.
void follow_silence_file(fake_ibmi::FakeHost& host, const Options& options, bool& silent) {
  if (exists(options.silence_file) == silent) return;
  silent = !silent;
  host.set_silent(silent);
  announce_silence(silent);
}

// Checks now and then whether the stop file exists, and stops `io` when it does; follows the silence
// file meanwhile.
void watch_files(asio::io_context& io, asio::steady_timer& timer, fake_ibmi::FakeHost& host,
                 const Options& options, bool& silent) {
  timer.expires_after(kWatchInterval);
  timer.async_wait([&io, &timer, &host, &options, &silent](std::error_code error) {
    if (error) return;
    if (exists(options.stop_file)) {
      io.stop();
      return;
    }
    follow_silence_file(host, options, silent);
    watch_files(io, timer, host, options, silent);
  });
}

// Connects to the lifeline, within kLifelineConnectLimit.
std::error_code connect_lifeline(asio::io_context& io, tcp::socket& lifeline, const tcp::endpoint& endpoint) {
  std::error_code result = asio::error::timed_out;
  asio::steady_timer limit(io, kLifelineConnectLimit);
  lifeline.async_connect(endpoint, [&result, &limit](std::error_code error) {
    result = error;
    limit.cancel();
  });
  limit.async_wait([&lifeline](std::error_code error) {
    if (!error) lifeline.close();
  });
  io.run();
  io.restart();
  return result == asio::error::operation_aborted ? asio::error::timed_out : result;
}

// Stops `io` once the lifeline ends: the process at its other end has closed it or has ended.
void watch_lifeline(asio::io_context& io, tcp::socket& lifeline, std::array<char, 64>& buffer) {
  lifeline.async_read_some(asio::buffer(buffer),
                           [&io, &lifeline, &buffer](std::error_code error, std::size_t) {
                             if (error) {
                               io.stop();
                               return;
                             }
                             watch_lifeline(io, lifeline, buffer);
                           });
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto options = parse_options(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "fake_ibmi_server: %s\n%s", error.c_str(), kUsage.data());
    return 2;
  }
  if (options->help) {
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  asio::io_context io;
  // Taken before anything that takes time, so that a starter that ends while the host starts is seen
  // to have gone.
  tcp::socket lifeline(io);
  if (options->lifeline) {
    if (const std::error_code failed = connect_lifeline(io, lifeline, *options->lifeline)) {
      std::fprintf(stderr, "fake_ibmi_server: no lifeline at %s port %u: %s\n",
                   options->lifeline->address().to_string().c_str(), unsigned{options->lifeline->port()},
                   failed.message().c_str());
      return 1;
    }
  }
  auto description = options->tree ? fake_ibmi::read_host_description(*options->tree)
                                   : fake_ibmi::parse_host_description(fake_ibmi::demo_host_description());
  if (!description) {
    std::fprintf(stderr, "fake_ibmi_server: %s\n", description.error().c_str());
    return 1;
  }
  std::optional<fake_ibmi::FakeHost> host;
  try {
    host.emplace(std::move(description->tree), std::move(description->settings), options->address,
                 options->ports);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "fake_ibmi_server: cannot serve on %s: %s\n", options->address.c_str(),
                 failure.what());
    return 1;
  }
  const fake_ibmi::HostPorts ports = host->ports();
  // Silent from the first request on when the file is there already.
  bool silent = exists(options->silence_file);
  host->set_silent(silent);

  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&io](std::error_code, int) { io.stop(); });
  if (options->watch_stdin) {
    // A blocking read has no asynchronous form for every kind of standard input; this thread only
    // reports its end, and is left behind when the program exits.
    std::thread([&io] {
      char buffer[256];
      while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
      }
      asio::post(io, [&io] { io.stop(); });
    }).detach();
  }
  asio::steady_timer watch(io);
  if (options->stop_file || options->silence_file) watch_files(io, watch, *host, *options, silent);
  std::array<char, 64> lifeline_buffer;
  if (lifeline.is_open()) watch_lifeline(io, lifeline, lifeline_buffer);
  // Ready once every way of stopping it is in place: whoever reads the line may stop it at once.
  std::printf("fake IBM i ready: address=%s signon=%u file=%u command=%u\n", options->address.c_str(),
              unsigned{ports.signon}, unsigned{ports.file}, unsigned{ports.command});
  std::fflush(stdout);
  if (silent) announce_silence(silent);
  io.run();
  host->stop();
  return 0;
}
