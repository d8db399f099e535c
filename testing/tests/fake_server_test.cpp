/*
 * Tests FakeServer against a plain blocking client. It checks that replies come in script order,
 * even several to one request, that connections are served in turn, and that raw bytes go out
 * unframed. Each departure from a script must be reported as a non-fatal failure. The failure
 * cases run one by one under EXPECT_NONFATAL_FAILURE, which passes only when the run reports
 * exactly one non-fatal failure containing the expected text.
 */
#include "fake_ibmi/fake_server.hpp"

#include <functional>
#include <optional>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "fake_ibmi/packet_builder.hpp"

namespace fake_ibmi {
namespace {

using asio::ip::tcp;
using namespace std::chrono_literals;

constexpr std::uint16_t kServerId = 0xE009;

// A plain blocking client; the server's bounded waits end every read it makes.
class Client {
 public:
  explicit Client(std::uint16_t port) : socket_(io_) {
    std::error_code error;
    socket_.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port), error);
    // A failed connect is a non-fatal failure and leaves the client unconnected.
    EXPECT_FALSE(error) << error.message();
  }

  void write(const Bytes& bytes) {
    std::error_code error;
    // Errors are ignored, so writing to a server that has already closed adds no failure of its
    // own.
    asio::write(socket_, asio::buffer(bytes), error);
  }

  // One framed packet, or nothing at the end of the stream.
  std::optional<Bytes> read_packet() {
    Bytes packet(4);
    std::error_code error;
    asio::read(socket_, asio::buffer(packet), error);
    if (error) return std::nullopt;
    // The length counts its own four bytes: 00 00 00 18 gives 24, so 20 more bytes are read.
    const std::size_t length = std::size_t{packet[0]} << 24 | packet[1] << 16 | packet[2] << 8 | packet[3];
    if (length < 4) return std::nullopt;
    packet.resize(length);
    asio::read(socket_, asio::buffer(packet.data() + 4, length - 4), error);
    if (error) return std::nullopt;
    return packet;
  }

  // Everything up to the end of the stream.
  Bytes read_to_end() {
    Bytes all;
    std::uint8_t chunk[256];
    std::error_code error;
    // Stops at the first error, end of stream included; whatever that last call got is still kept.
    while (!error) {
      const std::size_t got = socket_.read_some(asio::buffer(chunk), error);
      all.insert(all.end(), chunk, chunk + got);
    }
    return all;
  }

 private:
  asio::io_context io_;
  tcp::socket socket_;
};

// The u32 at offset 20 gives each request a body, and the tag at offset 20 of a reply tells apart
// replies with the same ID.
Bytes request(std::uint16_t id) {
  return PacketBuilder(kServerId, id).u32(20, 0x01020304).build();
}
Bytes reply(std::uint16_t id, std::uint8_t tag) {
  return PacketBuilder(kServerId, id).u8(20, tag).build();
}

TEST(FakeServer, ServesChainedRepliesAndChecksRequestsById) {
  std::optional<Bytes> checked;
  // Three sends after one expect go out as three packets with no request between them. The second
  // expect matches by ID alone and hands the whole packet to its check.
  FakeServer server(ConnectionScript()
                        .expect(request(0x7001))
                        .send(reply(0xF001, 1))
                        .send(reply(0xF001, 2))
                        .send(reply(0xF001, 3))
                        .expect(0x7002,
                                [&](std::span<const std::uint8_t> packet) {
                                  checked = Bytes(packet.begin(), packet.end());
                                })
                        .send(reply(0xF002, 4)));
  Client client(server.port());
  client.write(request(0x7001));
  EXPECT_EQ(client.read_packet(), reply(0xF001, 1));
  EXPECT_EQ(client.read_packet(), reply(0xF001, 2));
  EXPECT_EQ(client.read_packet(), reply(0xF001, 3));
  client.write(request(0x7002));
  EXPECT_EQ(client.read_packet(), reply(0xF002, 4));
  server.finish();
  EXPECT_EQ(checked, request(0x7002));
  EXPECT_EQ(server.received(), (std::vector<Bytes>{request(0x7001), request(0x7002)}));
}

TEST(FakeServer, ServesConnectionsInTurn) {
  FakeServer server({ConnectionScript().expect(request(0x7001)).send(reply(0xF001, 1)).close(),
                     ConnectionScript().expect(request(0x7002)).send(reply(0xF002, 2))});
  {
    // The first client's scope ends, closing its socket, before the second client connects.
    Client first(server.port());
    first.write(request(0x7001));
    EXPECT_EQ(first.read_packet(), reply(0xF001, 1));
    EXPECT_EQ(first.read_packet(), std::nullopt);  // closed by the script
  }
  Client second(server.port());
  second.write(request(0x7002));
  EXPECT_EQ(second.read_packet(), reply(0xF002, 2));
}

TEST(FakeServer, SendsRawBytesForTruncatedReplies) {
  // The header announces 0x40 = 64 bytes but only 8 are sent before the close, so the client sees
  // exactly those 8.
  FakeServer server(ConnectionScript().expect(request(0x7001)).send(from_hex("0000 0040 0000 E009")).close());
  Client client(server.port());
  client.write(request(0x7001));
  EXPECT_EQ(client.read_to_end(), from_hex("0000 0040 0000 E009"));
}

// A wait of the server that is meant to run out: short, so that the test need not wait long.
constexpr auto kShortWait = 1000ms;

struct FaultCase {
  const char* name;
  std::vector<ConnectionScript> scripts;
  std::function<void(std::uint16_t port)> client;
  // The text that the single non-fatal failure must contain.
  const char* failure;
  // Cases whose server wait is meant to run out use kShortWait, which also appears in their
  // messages as 1000 ms.
  std::chrono::milliseconds wait_limit = FakeServer::kDefaultWaitLimit;
};

// The server lives only inside run(), so its whole life, connections and end included, falls
// within the EXPECT_NONFATAL_FAILURE that calls run().
void run(const FaultCase& c) {
  FakeServer server(c.scripts, c.wait_limit);
  c.client(server.port());
}

TEST(FakeServer, FailsTheTestOnEveryDeparture) {
  Bytes changed = request(0x7001);
  // Byte 22 lies inside the u32 written at offset 20, so the request still parses but differs at
  // offset 22.
  changed[22] ^= 0xFF;
  const FaultCase cases[] = {
      {"bytes that differ",
       {ConnectionScript().expect(request(0x7001))},
       [&](std::uint16_t port) {
         Client client(port);
         client.write(changed);
         client.read_to_end();
       },
       "connection 1, step 1: request differs from the expected one at offset 22"},
      {"another request ID",
       {ConnectionScript().expect(0x7001)},
       [](std::uint16_t port) {
         Client client(port);
         client.write(request(0x7004));
         client.read_to_end();
       },
       "expected request 0x7001, received 0x7004"},
      {"a request the client never sends before closing",
       {ConnectionScript().expect(0x7001).send(reply(0xF001, 1)).expect(0x7002)},
       [](std::uint16_t port) {
         Client client(port);
         client.write(request(0x7001));
         // The client reads the one reply and closes, so the server's wait for 0x7002 sees the end
         // of the stream.
         client.read_packet();
       },
       "connection 1, step 3: missing request 0x7002: the client closed the connection"},
      {"a request the client never sends on an open connection",
       {ConnectionScript().expect(0x7001)},
       [](std::uint16_t port) {
         Client client(port);
         // The client connects but sends nothing, so the read ends only when the server gives up
         // after kShortWait.
         client.read_to_end();
       },
       "missing request 0x7001: nothing arrived within 1000 ms",
       kShortWait},
      {"a client that never connects",
       {ConnectionScript().expect(0x7001)},
       [](std::uint16_t) {},
       "connection 1: no client connected within 1000 ms",
       kShortWait},
      {"a second connection that never comes",
       {ConnectionScript().close(), ConnectionScript().close()},
       [](std::uint16_t port) { Client(port).read_to_end(); },
       "connection 2: no client connected within 1000 ms",
       kShortWait},
      {"a request after the script",
       {ConnectionScript().expect(0x7001).send(reply(0xF001, 1))},
       [](std::uint16_t port) {
         Client client(port);
         client.write(request(0x7001));
         client.read_packet();
         // This request is 24 bytes long, hence the 00 00 00 18 that begins its dump in the
         // message.
         client.write(request(0x7002));
         client.read_to_end();
       },
       "connection 1: unexpected request after the script: 00 00 00 18"},
      {"a connection after the script",
       {ConnectionScript().close()},
       [](std::uint16_t port) {
         Client(port).read_to_end();
         // Each temporary client connects and reads until the server closes, but the script has
         // room for only one connection.
         Client(port).read_to_end();
       },
       "connection 2: unexpected connection beyond the script"},
      {"a request with an invalid length",
       {ConnectionScript().expect(0x7001)},
       [](std::uint16_t port) {
         Client client(port);
         // A length of 0x13, that is 19, which the server rejects.
         client.write(from_hex("0000 0013"));
         client.read_to_end();
       },
       "request with invalid length 19"},
      {"a request cut short",
       {ConnectionScript().expect(0x7001)},
       [](std::uint16_t port) { Client(port).write(from_hex("0000 0018 0000 E009")); },
       "connection closed inside a request after 8 of 24 bytes"},
      {"a check that fails",
       {ConnectionScript().expect(
           0x7001, [](std::span<const std::uint8_t> packet) { EXPECT_EQ(packet[6], 0xE0 + 1); })},
       [](std::uint16_t port) {
         Client client(port);
         // The check's own EXPECT fails; the expected text is the connection, step and request it
         // is reported under.
         client.write(request(0x7001));
       },
       "connection 1, step 1, request 0x7001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NONFATAL_FAILURE(run(c), c.failure);
  }
}

}  // namespace
}  // namespace fake_ibmi
