/*
 * Tests exchange_on_pipe, which opens a named pipe, writes one request and reads one reply,
 * against TestPipeServer scripts on a pipe name unique to each test. The cases cover a plain
 * exchange and a reply split in two or longer than kReplyReadSize. They also cover a missing pipe,
 * a busy pipe, a server that never replies, a write that stalls, a server that disconnects early,
 * and the open flags recorded through an injected CreateFileW. Timing checks use steady_clock
 * lower bounds for waits the client must make and the kWithoutAWait upper bound for waits it must
 * not. The last test goes through WindowsSystemAccess and metadata_pipe_name.
 */
#include "pipe_client/pipe_client_win.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "pipe_client/request_message.hpp"
#include "pipe_client/system_access_win.hpp"
#include "test_pipe_server_win.hpp"

namespace tarvik {
namespace {

using testing::PipeConnection;
using testing::TestPipeServer;
using testing::wide;
using Clock = std::chrono::steady_clock;

// 300 ms each, so tests that must run out a wait finish quickly; CancelsAWriteThatStalls checks
// its lower bound against transfer_ms.
constexpr PipeTimeouts kShortTimeouts{.wait_for_instance_ms = 300, .transfer_ms = 300};
// Far longer than an exchange that needs no wait may take, however busy the machine: one that waited
// would take at least a minute.
constexpr PipeTimeouts kLongTimeouts{.wait_for_instance_ms = 60'000, .transfer_ms = 60'000};
// Half of kLongTimeouts' 60 s, so an exchange that waited out either timeout would exceed it.
constexpr std::chrono::seconds kWithoutAWait(30);

// A pipe of its own per test, so tests running at once never meet.
std::string test_pipe_name() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // For example, a test named X in process 1234 gets the name ending in "tarvik.test.X.1234".
  return std::string(R"(\\.\pipe\tarvik.test.)") + test->name() + "." + std::to_string(GetCurrentProcessId());
}

// Built once; the tests compare server.requests() against it byte for byte.
const std::string kRequest = request_message(R"(QSYS.LIB\L.LIB\F.FILE\M.rpgle)");

TEST(ExchangeOnPipe, WritesTheRequestAndReadsTheReply) {
  TestPipeServer server(test_pipe_name(), {{.replies = {"{\"reply\":1}\n"}}});
  EXPECT_EQ(exchange_on_pipe(wide(test_pipe_name()), kRequest), "{\"reply\":1}\n");
  EXPECT_EQ(server.requests(), std::vector<std::string>{kRequest});
  EXPECT_TRUE(server.wait_until_served());
}

TEST(ExchangeOnPipe, ReadsOnceAndAtMost16384Bytes) {
  const std::string first_part = "{\"version\":1,";
  {
    // The server writes the two parts 2 s apart; getting only the first back shows the client
    // reads once instead of reading on to the line feed.
    TestPipeServer server(test_pipe_name(), {{.replies = {first_part, "\"rest\":true}\n"}}});
    EXPECT_EQ(exchange_on_pipe(wide(test_pipe_name()), kRequest), first_part);
  }
  const std::string long_reply(20000, 'x');
  // 20000 bytes is more than one read takes, so only the first kReplyReadSize bytes come back.
  TestPipeServer server(test_pipe_name(), {{.replies = {long_reply}}});
  const auto reply = exchange_on_pipe(wide(test_pipe_name()), kRequest);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, long_reply.substr(0, kReplyReadSize));
}

TEST(ExchangeOnPipe, NoAnswerWithoutAPipe) {
  const auto started = Clock::now();
  // With no server, the open fails at once even though both timeouts are a minute long.
  EXPECT_EQ(exchange_on_pipe(wide(test_pipe_name()), kRequest, kLongTimeouts), std::nullopt);
  EXPECT_LT(Clock::now() - started, kWithoutAWait) << "a missing pipe is not waited for";
}

TEST(ExchangeOnPipe, WaitsOneSecondForABusyPipe) {
  TestPipeServer server(test_pipe_name(), {{.reads_request = false}});
  // The script's only instance is taken by this handle, and the server makes no further instance,
  // so the client finds the pipe busy.
  HANDLE holder = CreateFileW(wide(test_pipe_name()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const auto started = Clock::now();
  EXPECT_EQ(exchange_on_pipe(wide(test_pipe_name()), kRequest), std::nullopt);
  // At least 950 ms: the one-second wait, less 50 ms of slack.
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(950));
  CloseHandle(holder);
}

TEST(ExchangeOnPipe, GivesUpOnAReplyThatDoesNotCome) {
  // No replies: the server reads the request and then holds the connection open without answering.
  TestPipeServer server(test_pipe_name(), {{.replies = {}}});
  const auto started = Clock::now();
  EXPECT_EQ(exchange_on_pipe(wide(test_pipe_name()), kRequest), std::nullopt);
  // The default time for the read is five seconds; 4950 ms allows 50 ms of slack.
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(4950)) << "five seconds for the read";
  EXPECT_EQ(server.requests(), std::vector<std::string>{kRequest});
  // The server counts as served only once the client has left, so this shows the client closed its
  // handle after giving up.
  EXPECT_TRUE(server.wait_until_served()) << "the client closed its end";
}

TEST(ExchangeOnPipe, CancelsAWriteThatStalls) {
  TestPipeServer server(test_pipe_name(), {{.reads_request = false}});
  // 4 << 20 is 4,194,304 bytes, far beyond the server's 4096-byte buffer; the server reads
  // nothing, so the write cannot finish.
  const std::string huge(4 << 20, 'x');
  const auto started = Clock::now();
  EXPECT_EQ(exchange_on_pipe(wide(test_pipe_name()), huge, kShortTimeouts), std::nullopt);
  // transfer_ms less 10 ms, that is at least 290 ms.
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(kShortTimeouts.transfer_ms - 10));
  EXPECT_TRUE(server.wait_until_served()) << "the client closed its end";
}

TEST(ExchangeOnPipe, AConnectionClosedWithoutAReplyGivesNoAnswer) {
  // The server reads the request and disconnects without replying; the client sees the end of the
  // pipe instead of waiting out a timeout.
  TestPipeServer server(test_pipe_name(), {{.waits_for_client = false}});
  const auto started = Clock::now();
  EXPECT_EQ(exchange_on_pipe(wide(test_pipe_name()), kRequest, kLongTimeouts), std::nullopt);
  EXPECT_LT(Clock::now() - started, kWithoutAWait) << "no time-out needed";
}

TEST(ExchangeOnPipe, OpensThePipeOnlyForTheServerToIdentifyTheCaller) {
  std::vector<DWORD> open_flags;
  // Records the flags of each open and passes the call on to CreateFileW unchanged.
  const CreateFileCall recording = [&open_flags](LPCWSTR name, DWORD access, DWORD share,
                                                 LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                                 DWORD flags_and_attributes, HANDLE template_file) {
    open_flags.push_back(flags_and_attributes);
    return CreateFileW(name, access, share, security, disposition, flags_and_attributes, template_file);
  };
  TestPipeServer server(test_pipe_name(), {{.replies = {"reply\n"}}});
  // {} keeps the default timeouts and puts the recording call in place of the plain open.
  EXPECT_EQ(exchange_on_pipe(wide(test_pipe_name()), kRequest, {}, recording), "reply\n");
  // Without SECURITY_SQOS_PRESENT, a process that created the pipe's name first may act as the caller.
  EXPECT_EQ(open_flags,
            std::vector<DWORD>{FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION});
}

TEST(WindowsSystemAccess, ExchangesOnTheMountsMetadataPipe) {
  constexpr std::uint32_t kMountId = 0x5EED0000;
  // The id is offset by the process id so that concurrent runs use different pipes; exchange
  // receives the same number.
  TestPipeServer server(metadata_pipe_name(kMountId + GetCurrentProcessId()), {{.replies = {"reply\n"}}});
  WindowsSystemAccess system;
  EXPECT_EQ(system.exchange(kMountId + GetCurrentProcessId(), kRequest), "reply\n");
  EXPECT_EQ(server.requests(), std::vector<std::string>{kRequest});
}

}  // namespace
}  // namespace tarvik
