/*
 * Starts the native fake server as a Wine child process and follows it only through files and
 * sockets, since there is no process handle to wait on. The constructor clears old stop and
 * silence files, opens a lifeline listening socket, starts the child with its output sent to a
 * file, and polls that file for the ready line. fall_silent and the destructor signal the child by
 * creating the silence or stop file. The destructor then polls the sign-on port until nothing
 * accepts, closes the lifeline and deletes the three files. failure_ only records what went wrong,
 * so the destructor runs its stop sequence even after a failed start.
 */
#include "native_fake_ibmi_win.hpp"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

namespace end_to_end {

namespace {

constexpr DWORD kReadyTimeoutMs = 20'000;
constexpr DWORD kSilenceTimeoutMs = 10'000;
constexpr DWORD kStopTimeoutMs = 10'000;
constexpr DWORD kPollMs = 50;
// accepts_connections probes only this port, so the destructor's stop check watches the sign-on
// server alone.
constexpr unsigned short kSignonPort = 8476;

// Wine's drive Z: is the Unix root.
std::wstring windows_path(std::string_view unix_path) {
  // "/tmp/a" becomes "Z:\tmp\a"; each byte is widened on its own, so only ASCII paths map
  // faithfully.
  std::wstring path = L"Z:";
  for (const char c : unix_path) path.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
  return path;
}

// One byte becomes one wchar_t, which is right only for ASCII text.
std::wstring wide(std::string_view text) {
  return {text.begin(), text.end()};
}

std::string file_text(const std::string& unix_path) {
  std::ifstream file(std::filesystem::path(windows_path(unix_path)), std::ios::binary);
  // A missing or unreadable file gives an empty string, which wait_for_text treats as nothing
  // written yet.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void create_file(const std::string& unix_path) {
  // CREATE_ALWAYS empties an existing file; the handle is closed at once because only the file's
  // existence signals the child.
  const HANDLE file = CreateFileW(windows_path(unix_path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

bool winsock_started() {
  // The static local runs WSAStartup at most once per process, even when several threads call this
  // first.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

sockaddr_in endpoint_of(const std::string& address, unsigned short port) {
  sockaddr_in endpoint{};
  endpoint.sin_family = AF_INET;
  endpoint.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &endpoint.sin_addr);
  return endpoint;
}

// A socket that no process this one starts inherits.
SOCKET own_socket() {
  // CreateProcessW below passes TRUE for handle inheritance, so without this flag the child would
  // hold a copy of the lifeline and keep its port open after this process ends.
  return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

// A port on `address` that the system chose, listening until this process closes it or ends however
// it ends; the fake connects to it at its start and stops once the connection ends.
std::optional<std::pair<SOCKET, unsigned short>> listen_for_lifeline(const std::string& address) {
  if (!winsock_started()) return std::nullopt;
  const SOCKET listening = own_socket();
  if (listening == INVALID_SOCKET) return std::nullopt;
  // Port 0 lets the system choose; getsockname then writes the chosen port back into endpoint.
  sockaddr_in endpoint = endpoint_of(address, 0);
  int length = sizeof(endpoint);
  // The connection is never accepted here; the fake's connect waits in the backlog of one until
  // the listening socket closes.
  if (bind(listening, reinterpret_cast<const sockaddr*>(&endpoint), sizeof(endpoint)) != 0 ||
      listen(listening, 1) != 0 ||
      getsockname(listening, reinterpret_cast<sockaddr*>(&endpoint), &length) != 0) {
    closesocket(listening);
    return std::nullopt;
  }
  return std::pair{listening, ntohs(endpoint.sin_port)};
}

// Waits until the file holds `text`; false when it does not within the time or holds "fake_ibmi_server:".
bool wait_for_text(const std::string& unix_path, std::string_view text, DWORD timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  std::string written;
  while ((written = file_text(unix_path)).find(text) == std::string::npos) {
    // The "fake_ibmi_server:" prefix marks an error the fake printed, so the wait ends at once
    // rather than at the deadline.
    if (written.find("fake_ibmi_server:") != std::string::npos || GetTickCount64() > deadline) return false;
    Sleep(kPollMs);
  }
  return true;
}

}  // namespace

bool accepts_connections(const std::string& address) {
  if (!winsock_started()) return false;
  const SOCKET probe = own_socket();
  if (probe == INVALID_SOCKET) return false;
  const sockaddr_in endpoint = endpoint_of(address, kSignonPort);
  // A refused or unreachable connect counts as not accepting; the probe is closed straight away
  // either way.
  const bool connected = connect(probe, reinterpret_cast<const sockaddr*>(&endpoint), sizeof(endpoint)) == 0;
  closesocket(probe);
  return connected;
}

std::string native_fake_ibmi_path() {
  return FAKE_IBMI_SERVER;
}

bool native_fake_ibmi_built() {
  return GetFileAttributesW(windows_path(native_fake_ibmi_path()).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// File names include the address, so fakes on different addresses keep separate stop, silence and
// output files.
NativeFakeIbmi::NativeFakeIbmi(std::string address, Start start)
    : address_(std::move(address)),
      stop_file_(std::string(WORK_DIR) + "/fake-ibmi-" + address_ + ".stop"),
      silence_file_(std::string(WORK_DIR) + "/fake-ibmi-" + address_ + ".silence"),
      output_file_(std::string(WORK_DIR) + "/fake-ibmi-" + address_ + ".out") {
  // A stop or silence file left by an earlier run would stop or silence the new fake at once.
  DeleteFileW(windows_path(stop_file_).c_str());
  DeleteFileW(windows_path(silence_file_).c_str());
  // The silence file exists before the child starts, so it answers no request at all.
  if (start == Start::silent) create_file(silence_file_);
  const auto lifeline = listen_for_lifeline(address_);
  if (!lifeline) {
    failure_ = "no lifeline for fake_ibmi_server on " + address_ + ": Windows error " +
               std::to_string(WSAGetLastError());
    return;
  }
  lifeline_ = lifeline->first;
  // Inheritable so the child can use the handle as its stdout and stderr.
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  // FILE_SHARE_READ lets wait_for_text read the output while the child still writes to it.
  const HANDLE output =
      CreateFileW(windows_path(output_file_).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = output;
  const std::wstring program = windows_path(native_fake_ibmi_path());
  std::wstring command = L"\"" + program + L"\" --address " + wide(address_) + L" --keep-stdin --lifeline " +
                         wide(address_) + L":" + std::to_wstring(lifeline->second) + L" --stop-file \"" +
                         wide(stop_file_) + L"\" --silence-file \"" + wide(silence_file_) + L"\"";
  // Wine runs a Unix program as a process of its own, with no Windows process to wait on, started
  // through one that ends at once.
  PROCESS_INFORMATION process{};
  const BOOL created = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  // Read before CloseHandle, which could overwrite the last error.
  const DWORD error = GetLastError();
  CloseHandle(output);
  if (!created) {
    failure_ = "fake_ibmi_server could not be started: Windows error " + std::to_string(error);
    return;
  }
  for (HANDLE handle : {process.hProcess, process.hThread}) {
    if (handle != nullptr) CloseHandle(handle);
  }

  // On timeout or an error line, failure_ carries everything the fake wrote so far.
  if (!wait_for_text(output_file_, "fake IBM i ready", kReadyTimeoutMs))
    failure_ = "fake_ibmi_server on " + address_ + " is not ready: " + file_text(output_file_);
}

bool NativeFakeIbmi::fall_silent() {
  create_file(silence_file_);
  return wait_for_text(output_file_, "fake IBM i fell silent", kSilenceTimeoutMs);
}

NativeFakeIbmi::~NativeFakeIbmi() {
  // The destructor runs even when the constructor failed; then the sign-on port usually refuses at
  // once and the loop ends.
  create_file(stop_file_);
  const ULONGLONG deadline = GetTickCount64() + kStopTimeoutMs;
  while (accepts_connections(address_)) {
    if (GetTickCount64() > deadline) {
      // ADD_FAILURE records the failure in the current test without throwing from a destructor.
      ADD_FAILURE() << "fake_ibmi_server on " << address_ << " did not stop";
      break;
    }
    Sleep(kPollMs);
  }
  // Closing the lifeline also ends the fake, so a fake that ignored the stop file still ends here.
  if (lifeline_ != INVALID_SOCKET) closesocket(lifeline_);
  for (const std::string* file : {&stop_file_, &silence_file_, &output_file_})
    DeleteFileW(windows_path(*file).c_str());
}

}  // namespace end_to_end
