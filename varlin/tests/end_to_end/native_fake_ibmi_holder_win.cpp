// Starts a native fake IBM i on the address it is given and holds it, as a test does while it runs,
// until it is ended or kHoldMs have passed.
#include <windows.h>

#include <cstdio>

#include "native_fake_ibmi_win.hpp"

namespace {

constexpr DWORD kHoldMs = 120'000;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: native_fake_ibmi_holder ADDRESS\n", stderr);
    return 2;
  }
  const end_to_end::NativeFakeIbmi fake(argv[1]);
  if (!fake.ready()) {
    std::fprintf(stderr, "%s\n", fake.failure().c_str());
    return 1;
  }
  std::puts("holding");
  std::fflush(stdout);
  Sleep(kHoldMs);
  return 0;
}
