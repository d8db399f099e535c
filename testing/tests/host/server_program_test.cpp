// fake_ibmi_server run as a program, as the demo and the end-to-end tests run it.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host_session.hpp"

// The child is given the test's own environment through posix_spawn.
extern char** environ;

namespace fake_ibmi::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// The server program (or a program that starts it) with pipes for its standard input, output and error.
class ServerProcess {
 public:
  // Makes three pipes and gives the child the read end of input as stdin and the write ends of
  // output and errors. The child closes the test's ends, so closing input in the test gives the
  // child end of file; the test then closes the child's ends, so reads here end once the child
  // exits. When posix_spawn fails, pid_ stays -1 and every read runs until the time limit.
  explicit ServerProcess(const std::vector<std::string>& arguments, const char* program = FAKE_IBMI_SERVER) {
    int input[2], output[2], errors[2];
    if (pipe(input) != 0 || pipe(output) != 0 || pipe(errors) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    for (const int fd : {input[1], output[0], errors[0]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The argv pointers point into the strings in all, which stays alive until posix_spawn has
    // copied them.
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (const int fd : {input[0], output[1], errors[1]}) close(fd);
    input_ = input[1];
    output_ = output[0];
    errors_ = errors[0];
  }

  // A child whose exit wait() has recorded is already reaped; any other child is killed and then
  // reaped by waitpid, so no zombie is left.
  ~ServerProcess() {
    if (pid_ > 0 && !exit_code_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {input_, output_, errors_}) {
      if (fd >= 0) close(fd);
    }
  }

  // One line of standard output, or nothing when none comes within the time limit.
  std::optional<std::string> read_line() {
    // Reads one byte at a time so that nothing past the newline is taken and the next call starts
    // at the next line. A timeout, end of file or a last line with no newline returns nothing, and
    // the partial text is dropped.
    std::string line;
    char c = 0;
    while (wait_readable(output_) && read(output_, &c, 1) == 1) {
      if (c == '\n') return line;
      line.push_back(c);
    }
    return std::nullopt;
  }

  std::string read_output() { return read_to_end(output_); }
  std::string read_errors() { return read_to_end(errors_); }

  void close_input() {
    close(input_);
    input_ = -1;
  }

  void signal(int number) { kill(pid_, number); }

  // The exit code, or nothing when the program is still running after the time limit.
  std::optional<int> wait() {
    // Checks every 10 ms without blocking. An exit by signal is reported as 128 plus the signal
    // number, so SIGKILL (9) gives 137. Storing exit_code_ tells the destructor that the child is
    // already reaped.
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exit_code_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

 private:
  // poll also reports hang-up as ready, so after the child exits read returns 0 and the callers'
  // loops stop.
  static bool wait_readable(int fd) {
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    return poll(&ready, 1, static_cast<int>(kTimeLimit.count() * 1000)) == 1;
  }

  // Appends chunks until end of file, a read error or a wait that runs past the time limit.
  static std::string read_to_end(int fd) {
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while (wait_readable(fd) && (got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, got);
    return text;
  }

  // Stays -1 when posix_spawn failed, and the destructor then sends no signal.
  pid_t pid_ = -1;
  // Each descriptor is -1 once it has been closed, so the destructor does not close it twice.
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  std::optional<int> exit_code_;
};

// Port 0 lets the system choose free ports; the ports chosen are learned from the ready line.
const std::vector<std::string> kAnyPorts = {"--address",   "127.0.0.1", "--signon-port",  "0",
                                            "--file-port", "0",         "--command-port", "0"};

HostPorts ready_ports(ServerProcess& server) {
  const auto line = server.read_line();
  EXPECT_TRUE(line) << "no ready line";
  HostPorts ports;
  unsigned signon = 0, file = 0, command = 0;
  if (line && std::sscanf(line->c_str(), "fake IBM i ready: address=127.0.0.1 signon=%u file=%u command=%u",
                          &signon, &file, &command) == 3) {
    ports = {static_cast<std::uint16_t>(signon), static_cast<std::uint16_t>(file),
             static_cast<std::uint16_t>(command)};
  } else {
    ADD_FAILURE() << "ready line: " << line.value_or("");
  }
  return ports;
}

// Signs on and lists a directory, as varlin.exe does first.
morva::Result<std::vector<morva::ifs::IfsEntry>> list_as(const HostPorts& ports, std::string_view user,
                                                         std::string_view password, std::string directory) {
  // Each step is bounded by run_bounded and stops at the first error. The IFS connection uses the
  // user, password and password level that the sign-on returned.
  asio::io_context io;
  const auto credentials =
      run_bounded(io, morva::command::sign_on("127.0.0.1", ports.signon, user, morva::Secret(password)));
  if (!credentials) return std::unexpected(credentials.error());
  auto client =
      run_bounded(io, morva::ifs::IfsClient::connect("127.0.0.1", ports.file, credentials->user,
                                                     credentials->password, credentials->password_level));
  if (!client) return std::unexpected(client.error());
  return run_bounded(io, client->list_directory(std::move(directory)));
}

// Without --keep-stdin, the end of the server's standard input ends it with exit code 0.
TEST(FakeServerProgram, ServesTheDemoUntilItsInputEnds) {
  ServerProcess server(kAnyPorts);
  const HostPorts ports = ready_ports(server);
  const auto members = list_as(ports, "demo", "demo", "/QSYS.LIB/DEMOLIB.LIB/QCLSRC.FILE");
  ASSERT_TRUE(members) << members.error().text();
  ASSERT_EQ(members->size(), 1u);
  EXPECT_EQ(members->front().name, "HELLO.MBR");
  server.close_input();
  EXPECT_EQ(server.wait(), 0);
}

// The tree file is removed right after the ready line, which shows the server read it before
// announcing ready. With --keep-stdin the end of input does not stop it, and SIGTERM still ends it
// with exit code 0.
TEST(FakeServerProgram, ServesADescribedTreeUntilItIsTerminated) {
  const auto path =
      std::filesystem::temp_directory_path() / ("fake_ibmi_tree_" + std::to_string(getpid()) + ".json");
  std::ofstream(path) << R"({"users": {"ALICE": "Wonder1"}, "directories": ["/alice/docs"]})";
  std::vector<std::string> arguments = kAnyPorts;
  arguments.insert(arguments.end(), {"--tree", path.string(), "--keep-stdin"});
  ServerProcess server(arguments);
  const HostPorts ports = ready_ports(server);
  std::filesystem::remove(path);
  const auto entries = list_as(ports, "ALICE", "Wonder1", "/alice");
  ASSERT_TRUE(entries) << entries.error().text();
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ(entries->front().name, "docs");
  server.close_input();
  EXPECT_TRUE(list_as(ports, "ALICE", "Wonder1", "/alice")) << "still serving after the end of its input";
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
}

TEST(FakeServerProgram, StopsOnceItsStopFileExists) {
  const auto stop_file =
      std::filesystem::temp_directory_path() / ("fake_ibmi_stop_" + std::to_string(getpid()));
  std::vector<std::string> arguments = kAnyPorts;
  arguments.insert(arguments.end(), {"--keep-stdin", "--stop-file", stop_file.string()});
  ServerProcess server(arguments);
  const HostPorts ports = ready_ports(server);
  EXPECT_TRUE(list_as(ports, "demo", "demo", "/home"));
  // Writing an empty file is enough: only the file's existence is checked.
  std::ofstream{stop_file};
  EXPECT_EQ(server.wait(), 0);
  std::filesystem::remove(stop_file);
}

// The silence file exists before the server starts, so it reports falling silent just after its
// ready line. Removing the file and creating it again each bring one more status line, and
// requests are served only between them.
TEST(FakeServerProgram, AnswersNothingWhileItsSilenceFileExists) {
  const auto silence_file =
      std::filesystem::temp_directory_path() / ("fake_ibmi_silence_" + std::to_string(getpid()));
  std::ofstream{silence_file};
  std::vector<std::string> arguments = kAnyPorts;
  arguments.insert(arguments.end(), {"--silence-file", silence_file.string()});
  ServerProcess server(arguments);
  const HostPorts ports = ready_ports(server);
  EXPECT_EQ(server.read_line(), "fake IBM i fell silent");
  asio::io_context io;
  const auto unanswered = run_bounded(
      io, morva::command::sign_on("127.0.0.1", ports.signon, "demo", morva::Secret(std::string_view("demo")),
                                  {.time_limit = std::chrono::milliseconds(200)}));
  ASSERT_FALSE(unanswered);
  EXPECT_EQ(unanswered.error().io_kind(), morva::IoErrorKind::timed_out) << unanswered.error().text();

  std::filesystem::remove(silence_file);
  EXPECT_EQ(server.read_line(), "fake IBM i answers again");
  EXPECT_TRUE(list_as(ports, "demo", "demo", "/home"));
  std::ofstream{silence_file};
  EXPECT_EQ(server.read_line(), "fake IBM i fell silent");
  server.close_input();
  EXPECT_EQ(server.wait(), 0);
  std::filesystem::remove(silence_file);
}

// A lifeline for the server: a port it connects to at its start, as a test under Wine holds one. The
// test never takes the connection; closing the port ends it, as the end of the test's process does.
class Lifeline {
 public:
  // Port 0 on the loopback address gives a free port, which arguments() passes to the server.
  Lifeline() : listening_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    // Kept from the server, which would otherwise hold its own lifeline's port open.
    fcntl(listening_.native_handle(), F_SETFD, FD_CLOEXEC);
  }

  std::vector<std::string> arguments() const {
    return {"--lifeline", "127.0.0.1:" + std::to_string(listening_.local_endpoint().port())};
  }
  // Closing the listening socket ends the server's connection to it, because the test never
  // accepted that connection.
  void end() { listening_.close(); }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor listening_;
};

// The server has ended: its end of the output closes, and nothing answers at its ports.
void expect_server_ended(ServerProcess& server, const HostPorts& ports) {
  // read_line returns nothing once the output pipe reaches end of file, and list_as fails because
  // the server's ports are closed.
  EXPECT_EQ(server.wait(), 0);
  EXPECT_FALSE(server.read_line()) << "the server's end of the output is closed once it has ended";
  EXPECT_FALSE(list_as(ports, "demo", "demo", "/home"));
}

// Opens the named pipe for writing once a reader has opened it, within the time limit; -1 when none does.
int open_once_read(const std::filesystem::path& fifo) {
  // Opening a FIFO with O_WRONLY|O_NONBLOCK fails with ENXIO while no reader has it open, so that
  // case is retried every 10 ms until the deadline. Any other error stops the loop at once and
  // returns -1.
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  int fd = -1;
  while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fd;
}

TEST(FakeServerProgram, EndsWhenItsLifelineEnds) {
  Lifeline lifeline;
  std::vector<std::string> arguments = kAnyPorts;
  arguments.push_back("--keep-stdin");
  for (const std::string& argument : lifeline.arguments()) arguments.push_back(argument);
  ServerProcess server(arguments);
  const HostPorts ports = ready_ports(server);
  EXPECT_TRUE(list_as(ports, "demo", "demo", "/home"));
  lifeline.end();
  expect_server_ended(server, ports);
}

TEST(FakeServerProgram, EndsWithALifelineThatEndedBeforeItWasReady) {
  // The server reads its tree from a named pipe, so it connects its lifeline and then waits for the
  // tree until the lifeline has ended.
  const auto tree =
      std::filesystem::temp_directory_path() / ("fake_ibmi_tree_pipe_" + std::to_string(getpid()));
  ASSERT_EQ(mkfifo(tree.c_str(), 0600), 0) << std::strerror(errno);
  Lifeline lifeline;
  std::vector<std::string> arguments = kAnyPorts;
  arguments.insert(arguments.end(), {"--keep-stdin", "--tree", tree.string()});
  for (const std::string& argument : lifeline.arguments()) arguments.push_back(argument);
  ServerProcess server(arguments);
  const int writer = open_once_read(tree);
  // Removing the path does not affect the ends already open, and it leaves no FIFO behind if an
  // assertion below fails.
  std::filesystem::remove(tree);
  ASSERT_GE(writer, 0) << "the server never opened its tree";
  // The lifeline ends before the tree is written, so the server can only find this out after it
  // has read the tree and announced ready.
  lifeline.end();
  const std::string_view demo = R"({"users": {"DEMO": "demo"}, "directories": ["/home"]})";
  EXPECT_EQ(write(writer, demo.data(), demo.size()), static_cast<ssize_t>(demo.size()));
  close(writer);
  const HostPorts ports = ready_ports(server);
  expect_server_ended(server, ports);
}

TEST(FakeServerProgram, AnswersHelpAndReportsWhatKeepsItFromServing) {
  // This host keeps its sign-on port in use, so the last case cannot serve on that port.
  FakeHost occupying{IfsTree(), HostSettings()};
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    bool on_standard_output;
    std::string text;  // part of what the program writes; the other stream stays empty
  };
  // Help exits with 0, argument errors with 2 and failures to start serving with 1. The second
  // case shows that --help is answered even when --tree has no value.
  const Case cases[] = {
      {{"--help"}, 0, true, "usage: fake_ibmi_server [--address ADDRESS]"},
      {{"--keep-stdin", "--help", "--tree"}, 0, true, "[--silence-file FILE] [--help]\nServes a fake IBM i"},
      {{"--port", "1"}, 2, false, "fake_ibmi_server: unknown option --port\nusage: fake_ibmi_server"},
      {{"--file-port", "70000"}, 2, false, "invalid port 70000"},
      {{"--tree"}, 2, false, "missing value of --tree"},
      {{"--lifeline", "127.0.0.1"}, 2, false, "invalid lifeline 127.0.0.1, not ADDRESS:PORT"},
      {{"--lifeline", "127.0.0.1:1"}, 1, false, "no lifeline at 127.0.0.1 port 1: Connection refused"},
      {{"--tree", "/nonexistent/tree.json"}, 1, false, "cannot read /nonexistent/tree.json"},
      {{"--address", "127.0.0.1", "--signon-port", std::to_string(occupying.ports().signon)},
       1,
       false,
       "cannot serve on 127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ServerProcess server(c.arguments);
    EXPECT_EQ(server.wait(), c.exit_code);
    const std::string output = server.read_output();
    const std::string errors = server.read_errors();
    EXPECT_THAT(c.on_standard_output ? output : errors, HasSubstr(c.text));
    // Whichever stream does not carry the text must be empty.
    EXPECT_EQ(c.on_standard_output ? errors : output, "");
  }
}

}  // namespace
}  // namespace fake_ibmi::testing
