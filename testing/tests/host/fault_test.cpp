// Faults planned on the fake reach morva's clients as a real IBM i's failures would.
#include "host_session.hpp"

namespace fake_ibmi::testing {
namespace {

using Operation = std::function<asio::awaitable<morva::Result<void>>(HostSession&)>;

// One read both opens and closes the file as well as reading it, so this operation serves the
// open_file, read_file and close_file cases alike; outcome turns its value into Result<void> so
// that every case has one Operation type.
Operation read_notes() {
  return [](HostSession& s) { return outcome(s.ifs().read_file("/home/tester/notes.txt", 1000)); };
}

// Each case plans one failure, expects it on the first run, and then runs the same operation again
// on the same session to show that only that single request failed.
TEST(FakeFaults, GiveTheReturnCodeToTheNextRequestOfTheKindOnly) {
  struct Case {
    RequestKind kind;
    std::uint32_t code;
    Operation run;
    std::string error;
  };
  // The error texts differ by kind: the file-service codes name the path and the code, and the
  // command-service codes are given in hexadecimal.
  const Case cases[] = {
      {RequestKind::open_file, 32, read_notes(),
       "sharing violation for /home/tester/notes.txt (return code 32)"},
      {RequestKind::read_file, 33, read_notes(),
       "lock violation for /home/tester/notes.txt (return code 33)"},
      {RequestKind::close_file, 34, read_notes(), "stale file handle"},
      {RequestKind::object_attributes, 5,
       [](HostSession& s) {
         return outcome(s.ifs().source_member_ccsid("/QSYS.LIB/DEVLIB.LIB/QCLSRC.FILE/HELLO.MBR"));
       },
       "access denied"},
      {RequestKind::list_attributes, 12,
       [](HostSession& s) { return outcome(s.ifs().list_directory("/home")); },
       "resource is not available for /home (return code 12)"},
      {RequestKind::write_file, 11,
       [](HostSession& s) {
         static const Bytes kByte{1};  // outlives the write, which only borrows it
         return outcome(s.ifs().write_file("/home/tester/notes.txt", kByte, false, true));
       },
       "resource limit exceeded"},
      {RequestKind::delete_file, 1, [](HostSession& s) { return s.ifs().remove("/home/tester/notes.txt"); },
       "file is in use"},
      {RequestKind::rename, 13,
       [](HostSession& s) { return s.ifs().rename("/home/tester/notes.txt", "/home/tester/n.txt", false); },
       "request denied"},
      {RequestKind::member_description, 0x0501,
       [](HostSession& s) {
         return outcome(s.command().retrieve_member_description("DEVLIB", "QCLSRC", "HELLO"));
       },
       "retrieve member description failed with 0x0501"},
      {RequestKind::system_storage, 0x0500,
       [](HostSession& s) { return outcome(s.command().retrieve_system_storage()); },
       "retrieve system storage failed with 0x0500"},
  };
  // A new session for each case keeps a fault that one case did not use up from reaching the next
  // case.
  for (const Case& c : cases) {
    SCOPED_TRACE(request_kind_name(c.kind));
    HostSession session;
    ASSERT_TRUE(session.connect());
    // The fault is planned only after connect succeeds, so none of the requests that connecting
    // makes can be the one that fails.
    session.host().fail_next(c.kind, c.code);
    expect_outcome(session.run(c.run(session)), c.error);
    // If the fault were still planned, this second run would fail the same way.
    const auto again = session.run(c.run(session));
    EXPECT_TRUE(again) << again.error().text();
  }
}

// A count of 2 lets two open_file requests be served before the third fails: reads 1 and 2
// succeed, read 3 gets return code 32, and read 4 succeeds because the fault is used up.
TEST(FakeFaults, CanLetRequestsOfTheKindBeServedFirst) {
  HostSession session;
  ASSERT_TRUE(session.connect());
  session.host().fail_next(RequestKind::open_file, 32, 2);
  const auto read = [&session] { return session.run(read_notes()(session)); };
  EXPECT_TRUE(read());
  EXPECT_TRUE(read());
  expect_outcome(read(), "sharing violation for /home/tester/notes.txt (return code 32)");
  EXPECT_TRUE(read());
}

// These faults hit requests that connecting makes, so connect is not called before the fault is
// planned. The file seed exchange reports a "file-service" prefix and the command seed exchange
// reports none.
TEST(FakeFaults, FailConnectionsAtTheStepOfTheirKind) {
  struct Case {
    RequestKind kind;
    std::uint32_t code;
    std::string error;
  };
  const Case cases[] = {
      {RequestKind::file_seeds, 0x00010001, "file-service seed exchange failed with 0x00010001"},
      {RequestKind::file_start, 0x00020002, "file-service authentication failed with 0x00020002"},
      {RequestKind::command_seeds, 0x00010001, "seed exchange failed with 0x00010001"},
      {RequestKind::command_attributes, 0x0101, "command attribute exchange failed with 0x0101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(request_kind_name(c.kind));
    HostSession session;
    session.host().fail_next(c.kind, c.code);
    const auto connected = session.connect();
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error().text(), c.error);
  }
}

// A dropped connection gives an I/O error and also leaves that client unusable for later requests,
// so reading again needs a new sign-on and a new IFS connection. The fresh read returns the file's
// 23 bytes.
TEST(FakeFaults, DropTheConnectionOfTheNextRequestOfTheKind) {
  HostSession session;
  ASSERT_TRUE(session.connect());
  session.host().drop_next(RequestKind::read_file);
  const auto dropped = session.run(session.ifs().read_file("/home/tester/notes.txt", 1000));
  ASSERT_FALSE(dropped);
  EXPECT_TRUE(dropped.error().is_io()) << dropped.error().text();
  EXPECT_FALSE(session.run(session.ifs().stat("/home/tester/notes.txt"))) << "the connection is gone";

  const auto credentials = session.sign_on();
  ASSERT_TRUE(credentials) << credentials.error().text();
  auto fresh = session.connect_ifs(*credentials);
  ASSERT_TRUE(fresh) << fresh.error().text();
  const auto read = session.run(fresh->read_file("/home/tester/notes.txt", 1000));
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->size(), 23u);
}

// A sign-on that gives up after 200 ms, for a host that does not answer it.
morva::Result<morva::signon::SignonCredentials> sign_on_briefly(HostSession& session) {
  // Calls sign_on directly instead of session.sign_on so that the 200 ms limit can be passed; a
  // host that never answers then fails this quickly with timed_out.
  return session.run(morva::command::sign_on(session.host().address(), session.host().ports().signon,
                                             kTestUser, morva::Secret(kTestPassword),
                                             {.time_limit = std::chrono::milliseconds(200)}));
}

// The first signon_attributes request is received but not answered, and the next one is served.
// Two requests are counted, so the unanswered one did reach the host. wait_for comes before count
// so that the host has handled both requests before they are counted.
TEST(FakeFaults, LeaveTheNextRequestOfTheKindUnanswered) {
  HostSession session;
  session.host().hang_next(RequestKind::signon_attributes);
  const auto unanswered = sign_on_briefly(session);
  ASSERT_FALSE(unanswered);
  EXPECT_EQ(unanswered.error().io_kind(), morva::IoErrorKind::timed_out) << unanswered.error().text();
  const auto answered = session.sign_on();
  EXPECT_TRUE(answered) << answered.error().text();
  EXPECT_TRUE(session.host().wait_for(RequestKind::signon_attributes, 2));
  EXPECT_EQ(session.host().count(RequestKind::signon_attributes), 2u);
}

// While silent, the host still reads and counts the request (one here) but sends no answer, so the
// client times out. After set_silent(false) a new sign-on is served normally.
TEST(FakeFaults, ASilentHostReadsRequestsAndAnswersNoneUntilItSpeaksAgain) {
  HostSession session;
  session.host().set_silent(true);
  const auto unanswered = sign_on_briefly(session);
  ASSERT_FALSE(unanswered);
  EXPECT_EQ(unanswered.error().io_kind(), morva::IoErrorKind::timed_out) << unanswered.error().text();
  EXPECT_TRUE(session.host().wait_for(RequestKind::signon_attributes, 1));
  EXPECT_EQ(session.host().count(RequestKind::signon_attributes), 1u);

  session.host().set_silent(false);
  const auto answered = session.sign_on();
  EXPECT_TRUE(answered) << answered.error().text();
}

}  // namespace
}  // namespace fake_ibmi::testing
