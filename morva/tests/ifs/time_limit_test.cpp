/*
 * Checks how the file-service client handles its per-exchange time limit against scripted servers
 * that stop answering partway through an exchange. Each case builds a ConnectionScript and runs
 * one client operation through a Session whose settings carry a 200 ms limit. It then expects
 * three things: a timed-out error whose change_unconfirmed flag matches the request left
 * unanswered, a refusal of the next operation on the same client, and an exact count of the
 * requests the server read. The second test sets the limit on an already-open client instead of
 * through the settings.
 */
#include "ops_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace morva::ifs::testing {
namespace {

// The handle the scripted open replies give back; close_request(kHandle) expects the client to
// close that same handle.
constexpr std::uint32_t kHandle = 9;
constexpr std::chrono::milliseconds kShortTime(200);
// Settings that change only the time limit; the first test passes them to each Session, while the
// second test leaves them out and sets the limit through the client.
const ClientSettings kShortLimit{.limits = {.time_limit = kShortTime}};

// Servers that read a request and then say nothing more, keeping the connection open: the exchange
// fails as timed out, and the connection with it. The error tells whether the request left unanswered
// could have changed an object; the requests refused afterwards were never sent.
TEST(IfsTimeLimit, ASilentServerFailsTheExchangeAndLeavesTheConnectionUnusable) {
  struct Case {
    std::string name;
    std::function<ConnectionScript()> script;
    std::function<std::optional<Error>(Session&)> operation;
    std::size_t requests;  // what the server saw: no close after a broken exchange
    // Expected flag on the timed-out error: true exactly for the open for writing, the write, the
    // close after writes and the delete.
    bool change_unconfirmed;
  };
  // This and the two lambdas below reduce an operation's result to an optional Error, so every row
  // of the table checks its outcome the same way.
  const auto read_4 = [](Session& session) -> std::optional<Error> {
    auto data = session.run([](IfsClient& client) { return client.read_range("/f", 0, 4); });
    if (data) return std::nullopt;
    return data.error();
  };
  const auto write_3 = [](Session& session) -> std::optional<Error> {
    // Captured by reference, which holds only because session.run hands back its result before
    // write_3 returns.
    const Bytes data{1, 2, 3};
    auto written =
        session.run([&data](IfsClient& client) { return client.write_file("/f", data, true, true); });
    if (written) return std::nullopt;
    return written.error();
  };
  const auto remove = [](Session& session) -> std::optional<Error> {
    auto removed = session.run([](IfsClient& client) { return client.remove("/f"); });
    if (removed) return std::nullopt;
    return removed.error();
  };
  // Each script answers the requests before the one it leaves unanswered; "write", for instance,
  // answers the open with handle 9 and then only reads the write of bytes 1, 2, 3 at offset 0, so
  // the server has seen 2 requests.
  const Case cases[] = {
      {"listing", [] { return std::move(ConnectionScript().expect(kListId)); },
       [](Session& session) -> std::optional<Error> {
         auto entries = session.run([](IfsClient& client) { return client.list_directory("/d"); });
         if (entries) return std::nullopt;
         return entries.error();
       },
       1, false},
      {"open", [] { return std::move(ConnectionScript().expect(kOpenId)); }, read_4, 1, false},
      {"read cut off in its chain",
       [] {
         // The read is answered with 2 of the 4 bytes and kMore, and the script expects nothing
         // after it, so the server has read only the open and the read.
         return std::move(ConnectionScript()
                              .expect(kOpenId)
                              .send(open_reply(kHandle, 4))
                              .expect(kReadId)
                              .send(read_reply({1, 2}, kMore)));
       },
       read_4, 2, false},
      {"close after a read",
       [] {
         // All 4 bytes come back with 0 in kMore's place, so the close of handle 9 is the request
         // that goes unanswered.
         return std::move(ConnectionScript()
                              .expect(kOpenId)
                              .send(open_reply(kHandle, 4))
                              .expect(kReadId)
                              .send(read_reply({1, 2, 3, 4}, 0))
                              .expect(close_request(kHandle)));
       },
       read_4, 3, false},
      {"open for writing",
       [] { return std::move(ConnectionScript().expect(open_for_write_request(u"/f", 2))); }, write_3, 1,
       true},
      {"write",
       [] {
         return std::move(ConnectionScript()
                              .expect(kOpenId)
                              .send(open_reply(kHandle, 0))
                              .expect(write_request(kHandle, 0, {1, 2, 3})));
       },
       write_3, 2, true},
      {"close after writes",
       [] {
         return std::move(ConnectionScript()
                              .expect(kOpenId)
                              .send(open_reply(kHandle, 0))
                              .expect(write_request(kHandle, 0, {1, 2, 3}))
                              .send(write_reply())
                              .expect(close_request(kHandle)));
       },
       write_3, 3, true},
      {"lookup before a delete", [] { return std::move(ConnectionScript().expect(kListId)); }, remove, 1,
       false},
      {"delete",
       [] {
         // The lookup of /f is answered with one entry named f, so the client goes on to the
         // delete, which goes unanswered.
         return std::move(
             ConnectionScript().expect(list_request(u"/f")).send(entry_reply(u"f", 0)).expect(kDeleteFileId));
       },
       remove, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh session for each case, since each case leaves its connection unusable.
    Session session(c.script(), kShortLimit);
    const auto failure = c.operation(session);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->io_kind(), IoErrorKind::timed_out);
    // The text names the server by the loopback address and the port the session listens on.
    EXPECT_EQ(failure->text(),
              "timed out waiting for file service at 127.0.0.1:" + std::to_string(session.server_port()));
    EXPECT_EQ(failure->change_unconfirmed(), c.change_unconfirmed);
    // A second operation on the broken client must fail without reaching the server, so the count
    // checked below is unchanged by it.
    const auto created = session.run([](IfsClient& client) { return client.create_directory("/new"); });
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().text(), "file-service connection is unusable after a failed exchange");
    EXPECT_FALSE(created.error().change_unconfirmed());
    // finish ends the scripted server before received() is read.
    session.finish();
    EXPECT_EQ(session.received().size(), c.requests);
  }
}

// No kShortLimit in the settings here: the limit set inside run is the only one that can make the
// listing time out.
TEST(IfsTimeLimit, ALimitSetOnAnOpenConnectionBoundsTheExchangesThatFollow) {
  Session session(std::move(ConnectionScript().expect(kListId)));
  const auto entries = session.run([](IfsClient& client) {
    client.set_time_limit(kShortTime);
    return client.list_directory("/d");
  });
  session.finish();
  ASSERT_FALSE(entries);
  EXPECT_EQ(entries.error().io_kind(), IoErrorKind::timed_out) << entries.error().text();
}

}  // namespace
}  // namespace morva::ifs::testing
