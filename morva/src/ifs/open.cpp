/*
 * Opens IFS files for reading or for writing by sending one open request and parsing its reply at
 * the connection's datastream level. A handle opened for writing is recorded in write_handles_, so
 * close_file can later mark its close as able to change the file.
 */
#include "morva/ifs/client.hpp"

namespace morva::ifs {

// Requests are named: GCC 12 destroys a temporary inside a co_await expression twice.
asio::awaitable<Result<OpenReply>> IfsClient::open_for_read(std::string path) {
  IfsRequest request = OpenFile{path, ccsid_, datastream_level_};
  co_return co_await open_by(std::move(request), std::move(path));
}

asio::awaitable<Result<OpenReply>> IfsClient::open_for_write(std::string path, std::uint16_t option) {
  IfsRequest request = OpenFileForWrite{path, ccsid_, datastream_level_, option};
  auto opened = co_await open_by(std::move(request), std::move(path));
  // Only a successful open records its handle, so a failed open leaves the list unchanged.
  if (opened) write_handles_.push_back(opened->file_handle);
  co_return opened;
}

asio::awaitable<Result<OpenReply>> IfsClient::open_by(IfsRequest request, std::string path) {
  if (auto sent = co_await send_request(std::move(request)); !sent) co_return std::unexpected(sent.error());
  const auto packet = co_await receive_reply();
  if (!packet) co_return std::unexpected(packet.error());
  co_return parse_open_reply(*packet, datastream_level_, path);
}

}  // namespace morva::ifs
