// The native fake IBM i that a Windows test starts ends with that test, however the test ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "child_process_win.hpp"
#include "native_fake_ibmi_win.hpp"

namespace end_to_end {
namespace {

constexpr DWORD kHolderReadyMs = 60'000;
// A few seconds' work for the fake, with room for a busy machine.
constexpr ULONGLONG kFakeEndMs = 15'000;
constexpr DWORD kPollMs = 100;

// A test killed while its fake serves (by ctest's time-out, say) takes the fake with it, which would
// otherwise hold its address for the next run.
TEST(NativeFake, EndsWithTheProgramThatStartedItWhenThatIsKilled) {
  if (!native_fake_ibmi_built())
    GTEST_SKIP() << "the native fake_ibmi_server is not built at " << native_fake_ibmi_path()
                 << "; build the linux preset first";
  auto holder = std::make_unique<child_process::RunningChild>(
      child_process::program_folder() + L"native_fake_ibmi_holder.exe", L"127.0.83.13");
  ASSERT_TRUE(holder->wait_for_output("holding", kHolderReadyMs)) << holder->errors();
  ASSERT_TRUE(accepts_connections("127.0.83.13"));

  holder.reset();  // terminates it
  const ULONGLONG deadline = GetTickCount64() + kFakeEndMs;
  while (accepts_connections("127.0.83.13") && GetTickCount64() < deadline) Sleep(kPollMs);
  EXPECT_FALSE(accepts_connections("127.0.83.13")) << "the fake outlived the program that started it";
}

}  // namespace
}  // namespace end_to_end
