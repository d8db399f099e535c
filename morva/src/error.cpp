/*
 * Builds the library's error values through named constructors. Each constructor starts from an
 * empty Error and sets the text plus at most one distinguishing field. The file also maps socket
 * error codes onto the I/O kinds that callers tell apart, and renders any error as a diagnostic
 * string. Error::system is the only constructor that runs kind_of, so it is the only one whose
 * result carries both a kind and the original code.
 */
#include "morva/error.hpp"

#include <fmt/format.h>

#include <asio/error.hpp>

namespace morva {

// Gives each kind a CamelCase name for diagnostic(). The trailing return covers a value outside
// the enumerators, which a cast from an integer can produce, so the function never falls off its
// end.
std::string_view io_error_kind_name(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::invalid_data: return "InvalidData";
    case IoErrorKind::unexpected_eof: return "UnexpectedEof";
    case IoErrorKind::write_zero: return "WriteZero";
    case IoErrorKind::not_found: return "NotFound";
    case IoErrorKind::connection_refused: return "ConnectionRefused";
    case IoErrorKind::connection_reset: return "ConnectionReset";
    case IoErrorKind::timed_out: return "TimedOut";
    case IoErrorKind::invalid_input: return "InvalidInput";
    case IoErrorKind::permission_denied: return "PermissionDenied";
    case IoErrorKind::already_exists: return "AlreadyExists";
    case IoErrorKind::not_a_directory: return "NotADirectory";
    case IoErrorKind::is_a_directory: return "IsADirectory";
    case IoErrorKind::invalid_filename: return "InvalidFilename";
    case IoErrorKind::other: return "Other";
  }
  return "Other";
}

namespace {

// Checks run in order and the first match wins. Several Asio codes fold into one kind: a broken
// pipe and an aborted connection both read as connection_reset. Any code not listed, a cancelled
// operation among them, becomes other.
IoErrorKind kind_of(std::error_code code) {
  if (code == asio::error::eof) return IoErrorKind::unexpected_eof;
  if (code == asio::error::connection_refused) return IoErrorKind::connection_refused;
  if (code == asio::error::connection_reset || code == asio::error::connection_aborted ||
      code == asio::error::broken_pipe)
    return IoErrorKind::connection_reset;
  if (code == asio::error::timed_out) return IoErrorKind::timed_out;
  // Windows' ERROR_ACCESS_DENIED compares equal to the generic condition; Winsock's WSAEACCES does not.
  if (code == std::errc::permission_denied || code == asio::error::access_denied)
    return IoErrorKind::permission_denied;
  // A definite and a temporary name-resolution failure both report not_found.
  if (code == asio::error::host_not_found || code == asio::error::host_not_found_try_again)
    return IoErrorKind::not_found;
  return IoErrorKind::other;
}

}  // namespace

// A plain message has no I/O kind, so diagnostic() shows it in quotes.
Error Error::message(std::string text) {
  Error error;
  error.text_ = std::move(text);
  return error;
}

// An I/O error without a system code, so diagnostic() leaves out the "system error" part.
Error Error::io(IoErrorKind kind, std::string text) {
  Error error;
  error.text_ = std::move(text);
  error.io_kind_ = kind;
  return error;
}

// Takes its text from the code itself. A zero code still gets kind other and prints without the
// system part.
Error Error::system(std::error_code code) {
  Error error;
  error.text_ = code.message();
  error.io_kind_ = kind_of(code);
  error.system_code_ = code;
  return error;
}

// Built on message(), so it has no I/O kind and prints in quotes; the code only rides along for
// callers that check return_code().
Error Error::return_code(std::uint32_t code, std::string text) {
  Error error = message(std::move(text));
  error.return_code_ = code;
  return error;
}

Error Error::program_refused(std::uint32_t code, std::string text) {
  Error error = message(std::move(text));
  error.program_return_code_ = code;
  return error;
}

Error Error::status(std::uint32_t hresult, std::string text) {
  Error error = message(std::move(text));
  error.hresult_ = hresult;
  return error;
}

Error Error::text_fault(TextFault fault, std::string text) {
  Error error = message(std::move(text));
  error.text_fault_ = fault;
  return error;
}

// Rvalue-qualified, so it marks an error that is being passed on and moves it out, as the file
// client's broken_off does with its argument.
Error Error::with_change_unconfirmed() && {
  change_unconfirmed_ = true;
  return std::move(*this);
}

// The order matters. An HRESULT wins even over an I/O kind, an error with no I/O kind prints its
// text in quotes, and a system code adds its number. For example, a reset socket with code 104
// prints "I/O error ConnectionReset (system error 104): " followed by the system text.
std::string Error::diagnostic() const {
  if (hresult_) return fmt::format("status error HRESULT 0x{:08X}: {}", *hresult_, text_);
  if (!io_kind_) return fmt::format("\"{}\"", text_);
  if (system_code_) {
    return fmt::format("I/O error {} (system error {}): {}", io_error_kind_name(*io_kind_),
                       system_code_.value(), text_);
  }
  return fmt::format("I/O error {}: {}", io_error_kind_name(*io_kind_), text_);
}

}  // namespace morva
