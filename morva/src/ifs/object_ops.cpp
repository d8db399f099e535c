/*
 * Carries out object-level file-service operations. Each one sends a single request through
 * send_request and reads its answer through receive_reply, or, for object attributes, through a
 * ReplyChain that may deliver several replies. A reply is judged by its 16-bit id at offset 18
 * and, for return-code replies, by the code at offset 22, which return_code_error turns into an
 * error naming the path. create_directory, remove and rename normalise their paths and refuse the
 * root before anything is sent.
 */
#include "ifs/reply_chain.hpp"
#include "morva/ifs/client.hpp"
#include "morva/ifs/return_code.hpp"
#include "morva/server/remote_path.hpp"

#include <fmt/format.h>

// <windows.h>, which Asio brings in, maps these request names to its own functions.
#undef CreateDirectory
#undef DeleteFile

namespace morva::ifs {

namespace {

constexpr std::uint16_t kObjectAttributesReplyId = 0x8005;
constexpr std::uint16_t kCloseReplyId = 0x8004;
constexpr std::uint64_t kReturnCodeReplyMinimum = 24;
constexpr std::uint16_t kNoMoreAttributes = 18;

// Handles one reply of the object-attribute chain. A return-code reply is passed on to
// check_chained_return_code with kNoMoreAttributes and the path. An object-attributes reply stores
// its CCSID in the caller's optional, and any other id fails.
Result<void> take_object_reply(Packet packet, std::string_view path, std::optional<std::uint16_t>& ccsid) {
  const auto reply_id = read_u16(packet, 18);
  if (!reply_id) return std::unexpected(reply_id.error());
  if (*reply_id == kReturnCodeReplyId) return check_chained_return_code(packet, kNoMoreAttributes, path);
  if (*reply_id != kObjectAttributesReplyId)
    return fail(fmt::format("unexpected object-attribute reply 0x{:04X}", *reply_id));
  auto parsed = parse_object_ccsid(packet);
  if (!parsed) return std::unexpected(parsed.error());
  // A later attributes reply overwrites an earlier one, so the last CCSID in the chain wins.
  ccsid = *parsed;
  return {};
}

// A reply that carries only a return code, 0 meaning success.
Result<void> check_return_code(Packet packet, std::string_view path) {
  // Any nonzero code fails with that code and the path, whatever the reply id was. A read_u16
  // failure is returned as it stands.
  const auto code = read_u16(packet, 22);
  if (!code) return std::unexpected(code.error());
  if (*code != 0) return std::unexpected(return_code_error(*code, path));
  return {};
}

}  // namespace

asio::awaitable<Result<std::optional<std::uint16_t>>> IfsClient::object_attributes(std::uint32_t file_handle,
                                                                                   std::string path) {
  IfsRequest request = ListObjectAttributes{file_handle};
  if (auto sent = co_await send_request(std::move(request)); !sent) co_return std::unexpected(sent.error());
  std::optional<std::uint16_t> ccsid;
  auto chain = ReplyChain::capped_by_replies(*this);
  while (true) {
    auto packet = co_await chain.next();
    if (!packet) co_return std::unexpected(packet.error());
    // An empty optional from next() marks the end of the chain. The CCSID collected so far,
    // possibly none, becomes the result.
    if (!*packet) co_return ccsid;
    if (auto taken = take_object_reply(**packet, path, ccsid); !taken) {
      // The rest of the chain is drained before the error is returned, so the next request does
      // not read this query's leftover replies.
      co_await chain.skip_rest();
      co_return std::unexpected(taken.error());
    }
  }
}

asio::awaitable<Result<void>> IfsClient::close_file(std::uint32_t file_handle, std::string path) {
  // The handle is erased before sending because the count tells whether it was opened for writing,
  // which makes this close a request that can change an object. A handle closed twice counts as
  // after writes only the first time.
  const bool after_writes = std::erase(write_handles_, file_handle) > 0;
  IfsRequest request = CloseFile{file_handle, after_writes};
  if (auto sent = co_await send_request(std::move(request)); !sent) co_return std::unexpected(sent.error());
  const auto packet = co_await receive_reply();
  if (!packet) co_return std::unexpected(packet.error());
  const auto reply_id = read_u16(*packet, 18);
  if (!reply_id) co_return std::unexpected(reply_id.error());
  // Both the dedicated close reply and the generic return-code reply are accepted; each carries
  // its code at offset 22.
  if (*reply_id != kCloseReplyId && *reply_id != kReturnCodeReplyId)
    co_return fail(fmt::format("unexpected file close reply 0x{:04X}", *reply_id));
  co_return check_return_code(*packet, path);
}

asio::awaitable<Result<void>> IfsClient::request_return_code(IfsRequest request, std::string path) {
  if (auto sent = co_await send_request(std::move(request)); !sent) co_return std::unexpected(sent.error());
  const auto packet = co_await receive_reply();
  if (!packet) co_return std::unexpected(packet.error());
  // check_reply gets the return-code id and a minimum of 24 bytes, enough to hold the two-byte
  // code at offset 22.
  if (auto checked = check_reply(*packet, kReturnCodeReplyId, kReturnCodeReplyMinimum); !checked)
    co_return std::unexpected(checked.error());
  co_return check_return_code(*packet, path);
}

asio::awaitable<Result<void>> IfsClient::create_directory(std::string path) {
  std::string normalized = server::normalize_remote_path(path);
  // The normalised form goes both into the request and into the error texts.
  if (auto allowed = server::ensure_not_root(normalized); !allowed) co_return allowed;
  IfsRequest request = CreateDirectory{normalized, ccsid_};
  co_return co_await request_return_code(std::move(request), std::move(normalized));
}

// Uses the path exactly as given, with no normalising and no root check; remove does both before
// it calls here.
asio::awaitable<Result<void>> IfsClient::delete_file(std::string path) {
  IfsRequest request = DeleteFile{path, ccsid_};
  co_return co_await request_return_code(std::move(request), std::move(path));
}

asio::awaitable<Result<void>> IfsClient::delete_directory(std::string path) {
  IfsRequest request = DeleteDirectory{path, ccsid_};
  co_return co_await request_return_code(std::move(request), std::move(path));
}

asio::awaitable<Result<void>> IfsClient::remove(std::string path) {
  std::string normalized = server::normalize_remote_path(path);
  if (auto allowed = server::ensure_not_root(normalized); !allowed) co_return allowed;
  // A stat round trip decides which delete request to send, so a removal costs two exchanges.
  const auto entry = co_await stat(normalized);
  if (!entry) co_return std::unexpected(entry.error());
  if (entry->kind == kDirectoryKind) co_return co_await delete_directory(std::move(normalized));
  co_return co_await delete_file(std::move(normalized));
}

asio::awaitable<Result<void>> IfsClient::rename(std::string from, std::string to, bool replace) {
  std::string source = server::normalize_remote_path(from);
  std::string target = server::normalize_remote_path(to);
  if (auto allowed = server::ensure_not_root(source); !allowed) co_return allowed;
  if (auto allowed = server::ensure_not_root(target); !allowed) co_return allowed;
  // Both names carry the same CCSID, and the error text names only the source.
  IfsRequest request = Rename{source, std::move(target), ccsid_, replace};
  co_return co_await request_return_code(std::move(request), std::move(source));
}

}  // namespace morva::ifs
