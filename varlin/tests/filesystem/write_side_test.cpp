// The write-side operations on a mount's context against the fake IBM i: when a member's buffered text
// goes back, what a delete and an overwrite do, and that no change is lost without a word.
#include <gmock/gmock.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "operations_fixture.hpp"

namespace varlin::filesystem {
namespace {

using fake_ibmi::RequestKind;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// kNotes is how the mount shows the file to Windows and kNotesPath is where the same file sits in
// the fake tree. The tests below expect it to start as the ten bytes "0123456789".
constexpr std::u16string_view kNotes = u"\\home\\dev\\notes.txt";
constexpr std::string_view kNotesPath = "/home/dev/notes.txt";
// These are the records HELLO holds before a test changes it. Tests compare against them to prove
// that a failed write-back left the member as it was.
const std::vector<std::string> kHelloLines = {"PGM", "SNDPGMMSG MSG('Hej')", "ENDPGM"};

// Writing over the start of the member changes only its first record. For example, "X" written at
// offset 0 turns "PGM" into "XGM", so the expected member is with_first_line("XGM").
std::vector<std::string> with_first_line(std::string line) {
  std::vector<std::string> lines = kHelloLines;
  lines.front() = std::move(line);
  return lines;
}

// The line that tells the user of HELLO's lost changes, refused with "access denied".
auto hello_lost_for_access_denied() {
  // The matcher checks three things: the line starts with the member's path, contains the refusal
  // reason, and ends in a newline. The close test and the unmount test both expect exactly one
  // such line.
  return AllOf(StartsWith("Changes to /QSYS.LIB/OPSLIB.LIB/QCLSRC.FILE/HELLO.MBR are lost: "),
               HasSubstr("access denied"), EndsWith("\n"));
}

// The fixture adds helpers on top of OperationsTest. host is the fake IBM i, fs_ is the filesystem
// under test, and lost_changes_ collects the lines meant for the user.
class WriteSide : public OperationsTest {
 protected:
  // This reads HELLO's records straight from the fake tree, not through the mount. An assertion
  // therefore sees only what was actually written back.
  std::optional<std::vector<std::string>> hello_lines() {
    return host.with_tree(
        [](const fake_ibmi::IfsTree& tree) { return tree.member_lines("OPSLIB", "QCLSRC", "HELLO"); });
  }

  // A directory of the tree that the mount has not looked at yet.
  OpenFileRef opened_directory(std::string_view path, std::u16string_view shown) {
    // The directory is added inside the fake tree, behind the mount, and only then opened through
    // fs_. The mount knows nothing of it until that open.
    host.with_tree([path](fake_ibmi::IfsTree& tree) { tree.add_directory(path); });
    return opened(shown);
  }

  // The file goes straight into the fake tree with the one byte "x". The mount's caches do not see
  // it arrive.
  void add_file(std::string_view path) {
    host.with_tree([path](fake_ibmi::IfsTree& tree) { tree.add_file(path, "x"); });
  }

  // WriteFile on a handle opened with FILE_APPEND_DATA: WinFsp asks to write to the end of the file.
  void append(const OpenFileRef& file, std::string_view text) {
    // The fourth argument asks for a write at the end of the file, so the offset 0 passed here is
    // not where the text lands. The ASSERT returns only from this helper, so callers carry on
    // after a failure.
    auto written = fs_->write(file, std::as_bytes(std::span(text)), 0, true, false, info_);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, text.size());
  }

  // Operations fill info_ with the file information they report, such as FileSize. It is shared by
  // every call in a test, so an assertion sees the values from the most recent call.
  winfsp::FSP_FSCTL_FILE_INFO info_{};
};

// Both the cleanup and the close send the buffered text back. The second write, "Y" at offset 1 on
// the same handle, makes the first record "XYM" once the close has run.
TEST_F(WriteSide, AMembersChangesGoBackAtCleanupAndAtClose) {
  const auto member = opened(kHello);
  write(member, "X", 0);
  fs_->cleanup(member, 0);
  EXPECT_FALSE(member->file.text->dirty);
  EXPECT_EQ(hello_lines(), with_first_line("XGM"));

  write(member, "Y", 1);
  fs_->close(member);
  EXPECT_EQ(hello_lines(), with_first_line("XYM"));
  EXPECT_THAT(lost_changes_, IsEmpty());
}

// A failure armed on open_file makes the write-back at cleanup fail. The text stays dirty and the
// tree unchanged, and the close then succeeds without producing a lost-changes line.
TEST_F(WriteSide, AWriteBackThatFailsAtCleanupIsTriedAgainAtClose) {
  const auto member = opened(kHello);
  write(member, "X", 0);
  host.fail_next(RequestKind::open_file, kAccessDenied);
  fs_->cleanup(member, 0);
  EXPECT_TRUE(member->file.text->dirty);
  EXPECT_EQ(hello_lines(), kHelloLines);
  fs_->close(member);
  EXPECT_EQ(hello_lines(), with_first_line("XGM"));
  EXPECT_THAT(lost_changes_, IsEmpty());
}

// The first flush returns access denied and keeps the buffer dirty. The second flush, with no
// failure armed, writes the same changes back.
TEST_F(WriteSide, AFailedFlushKeepsTheChangesForTheNextFlush) {
  const auto member = opened(kHello);
  write(member, "X", 0);
  host.fail_next(RequestKind::open_file, kAccessDenied);
  EXPECT_EQ(fs_->flush(member, info_).error(), OperationError(winfsp::kStatusAccessDenied));
  EXPECT_TRUE(member->file.text->dirty);
  EXPECT_EQ(hello_lines(), kHelloLines);

  ASSERT_TRUE(fs_->flush(member, info_));
  EXPECT_FALSE(member->file.text->dirty);
  EXPECT_EQ(hello_lines(), with_first_line("XGM"));
}

// Each case first empties the member with an overwrite, so the written text becomes the member's
// whole content. 81 'A's are one more than the 80 bytes a record holds.
TEST_F(WriteSide, ATextTheMemberCannotHoldLeavesTheMemberUntouched) {
  struct Case {
    std::string what;
    std::string text;
    NtStatus status;  // one that names the cause, never a network error
  };
  const Case cases[] = {
      {"a line longer than the record's 80 bytes of text", "PGM\n" + std::string(81, 'A') + "\n",
       winfsp::kStatusInvalidParameter},
      {"a character outside CCSID 277", "PGM\nSNDPGMMSG MSG('中')\n", winfsp::kStatusUnmappableCharacter},
      {"a byte-order mark", "\xEF\xBB\xBFPGM\n", winfsp::kStatusUnmappableCharacter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto member = opened(kHello);
    ASSERT_TRUE(fs_->overwrite(member, 0, info_));
    write(member, c.text, 0);
    // Requests are cleared so that the counts below cover only the flush.
    host.clear_requests();
    EXPECT_EQ(fs_->flush(member, info_), fail(c.status));
    EXPECT_TRUE(member->file.text->dirty);
    EXPECT_EQ(hello_lines(), kHelloLines);
    // One open_file and no write_file show that the text is checked before anything on the IBM i
    // is replaced.
    EXPECT_EQ(host.count(RequestKind::open_file), 1u) << "opened to learn its CCSID, not for replacement";
    EXPECT_EQ(host.count(RequestKind::write_file), 0u);
  }
}

// A cleanup that carries the delete flag sends no request at all for a member. The close still
// writes the change back.
TEST_F(WriteSide, AMembersDeleteOnCloseIsIgnoredAndItsTextWrittenBackAtClose) {
  const auto member = opened(kHello);
  write(member, "X", 0);
  host.clear_requests();
  fs_->cleanup(member, kCleanupDelete);
  EXPECT_THAT(host.requests(), IsEmpty()) << "neither deleted nor written back at that cleanup";
  fs_->close(member);
  EXPECT_EQ(hello_lines(), with_first_line("XGM"));
}

// Setting the flag back to false clears delete_pending, so the plain cleanup that follows leaves
// the file in place.
TEST_F(WriteSide, SetDeleteFalseWithdrawsTheMark) {
  const auto file = opened(kNotes);
  ASSERT_TRUE(fs_->set_delete(file, true));
  EXPECT_TRUE(file->file.delete_pending);
  ASSERT_TRUE(fs_->set_delete(file, false));
  EXPECT_FALSE(file->file.delete_pending);
  fs_->cleanup(file, 0);
  EXPECT_TRUE(exists(host, kNotesPath));
}

// The offset 3 is ignored because the write goes to the end. "AB\n" lands after the ten bytes: 10
// + 3 = 13. On the member, the same text becomes a new last record "AB", because the newline ends
// that line.
TEST_F(WriteSide, WriteToEndOfFileAppendsAtTheSize) {
  const std::string tail = "AB\n";
  const auto file = opened(kNotes);
  EXPECT_EQ(fs_->write(file, std::as_bytes(std::span(tail)), 3, true, false, info_), 3u);
  EXPECT_EQ(info_.FileSize, 13u);
  EXPECT_EQ(file_text(host, kNotesPath), "0123456789AB\n");

  const auto member = opened(kHello);
  EXPECT_EQ(fs_->write(member, std::as_bytes(std::span(tail)), 0, true, false, info_), 3u);
  ASSERT_TRUE(fs_->flush(member, info_));
  EXPECT_EQ(hello_lines(), (std::vector<std::string>{"PGM", "SNDPGMMSG MSG('Hej')", "ENDPGM", "AB"}));
}

// Each handle appends at the file's current end, not at a size it cached itself. The sizes run 10
// + 12 + 12 = 34, and then the first handle adds another 8 bytes after B's line.
TEST_F(WriteSide, TwoProgramsAppendingToOneLogKeepBothLines) {
  const auto first = opened(kNotes);
  const auto second = opened(kNotes);
  append(first, "line from A\n");
  append(second, "line from B\n");
  EXPECT_EQ(file_text(host, kNotesPath), "0123456789line from A\nline from B\n");
  EXPECT_EQ(info_.FileSize, 34u) << "the second handle's size follows the file";
  append(first, "again A\n");
  EXPECT_EQ(file_text(host, kNotesPath), "0123456789line from A\nline from B\nagain A\n");
}

// A second handle grows the file before the earlier handle appends. The append must land after the
// growth: 15 + 5 = 20 bytes in the first case and 12 + 5 = 17 in the second.
TEST_F(WriteSide, AnAppendThroughAnOlderHandleLandsAtTheEndThatAnotherHandleMade) {
  struct Case {
    std::string what;
    std::function<void(const OpenFileRef&)> grow;
    std::string grown;
  };
  const Case cases[] = {
      {"a write past the end", [this](const OpenFileRef& other) { write(other, "ABCDE", 10); },
       "0123456789ABCDE"},
      {"a larger size",
       [this](const OpenFileRef& other) { ASSERT_TRUE(fs_->set_file_size(other, 12, false, info_)); },
       std::string("0123456789\0\0", 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is cut back to ten bytes each round, because the previous case left it longer.
    host.with_tree([](fake_ibmi::IfsTree& tree) { tree.find(kNotesPath)->data.resize(10); });
    const auto earlier = opened(kNotes);
    c.grow(opened(kNotes));
    append(earlier, "tail\n");
    EXPECT_EQ(file_text(host, kNotesPath), c.grown + "tail\n");
    EXPECT_EQ(info_.FileSize, c.grown.size() + 5);
  }
}

// The allocation size of 4 does not keep any bytes. On a member the overwrite only empties the
// buffer and marks it dirty, and the flush then leaves the member with no records.
TEST_F(WriteSide, OverwriteEmptiesTheFileWhateverTheAllocationSize) {
  const auto file = opened(kNotes);
  ASSERT_TRUE(fs_->overwrite(file, 4, info_));
  EXPECT_EQ(info_.FileSize, 0u);
  EXPECT_EQ(file_text(host, kNotesPath), "");

  const auto member = opened(kHello);
  ASSERT_TRUE(fs_->overwrite(member, 4, info_));
  EXPECT_EQ(info_.FileSize, 0u);
  EXPECT_EQ(read_all(member), "");
  EXPECT_TRUE(member->file.text->dirty);
  ASSERT_TRUE(fs_->flush(member, info_));
  EXPECT_EQ(hello_lines(), std::vector<std::string>());

  const auto directory = opened(u"\\home\\dev");
  EXPECT_EQ(fs_->overwrite(directory, 0, info_).error(), OperationError(winfsp::kStatusFileIsADirectory));
}

// An allocation size of 4096 at create still gives FileSize 0 and AllocationSize 0. The first
// write then holds exactly "abc".
TEST_F(WriteSide, ACreatedFileIsEmptyWhateverTheAllocationSize) {
  winfsp::FSP_FSCTL_OPEN_FILE_INFO created_info{};
  auto created = fs_->create(name(u"\\home\\dev\\new.txt"), 0, 0, 4096, created_info);
  ASSERT_TRUE(created);
  EXPECT_EQ(created_info.FileInfo.FileSize, 0u);
  EXPECT_EQ(created_info.FileInfo.AllocationSize, 0u);
  EXPECT_EQ(file_text(host, "/home/dev/new.txt"), "");
  write(*created, "abc", 0);
  EXPECT_EQ(file_text(host, "/home/dev/new.txt"), "abc");
}

// sub has entries in the fake tree, so marking it for deletion is refused and no mark is left. For
// "empty", the cached listing shows only "." and "..", yet a file added behind the mount still
// gets the mark refused. The check therefore asks the IBM i rather than the cache.
TEST_F(WriteSide, ADirectoryWithEntriesOnTheIbmICannotBeMarkedForDeletion) {
  const auto sub = opened(u"\\home\\dev\\sub");
  EXPECT_EQ(fs_->set_delete(sub, true).error(), OperationError(winfsp::kStatusDirectoryNotEmpty));
  EXPECT_FALSE(sub->file.delete_pending);

  // The mount's caches hold the directory empty; a file arrives by another route.
  const auto empty = opened_directory("/home/dev/empty", u"\\home\\dev\\empty");
  EXPECT_EQ(list(empty).names, (std::vector<std::u16string>{u".", u".."}));
  add_file("/home/dev/empty/late.txt");
  EXPECT_EQ(fs_->set_delete(empty, true).error(), OperationError(winfsp::kStatusDirectoryNotEmpty));

  host.with_tree([](fake_ibmi::IfsTree& tree) { tree.find("/home/dev/empty")->children.clear(); });
  ASSERT_TRUE(fs_->set_delete(empty, true));
  fs_->cleanup(empty, kCleanupDelete);
  EXPECT_FALSE(exists(host, "/home/dev/empty"));
}

// lookup_entry and list_directory fill the caches before the refused delete. Two list_attributes
// requests afterwards show that both cached answers were dropped.
TEST_F(WriteSide, ADeleteTheIbmIRefusesAtCleanupLeavesTheObjectToBeSeenAgain) {
  const auto directory = opened_directory("/home/dev/kept", u"\\home\\dev\\kept");
  ASSERT_TRUE(fs_->set_delete(directory, true));
  ASSERT_TRUE(fs_->lookup_entry("/home/dev/kept"));
  ASSERT_TRUE(fs_->list_directory("/home/dev"));
  add_file("/home/dev/kept/late.txt");

  fs_->cleanup(directory, kCleanupDelete);
  EXPECT_TRUE(exists(host, "/home/dev/kept"));
  host.clear_requests();
  EXPECT_TRUE(fs_->lookup_entry("/home/dev/kept"));
  EXPECT_TRUE(fs_->list_directory("/home/dev"));
  EXPECT_EQ(host.count(RequestKind::list_attributes), 2u) << "both asked of the IBM i again";
}

// Windows was told at SetDelete that the object may go, so a refusal at Cleanup is the user's to hear.
TEST_F(WriteSide, ADeleteTheIbmIRefusesAtCleanupIsToldWithTheReasonWithoutLogging) {
  struct Case {
    std::string name;
    std::function<void(std::string_view path)> refuse;
    std::string reason;
  };
  const Case cases[] = {
      {"unauthorized",
       [this](std::string_view) { host.fail_next(RequestKind::delete_directory, kAccessDenied); },
       "access denied"},
      {"in use by another job",
       [this](std::string_view) { host.fail_next(RequestKind::delete_directory, 1); }, "file is in use"},
      {"filled after SetDelete", [this](std::string_view path) { add_file(std::string(path) + "/late.txt"); },
       "directory is not empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lost_changes_.clear();
    const std::string path = "/home/dev/" + c.name;
    // Widening each char to char16_t works here only because every case name is ASCII.
    const auto directory =
        opened_directory(path, u"\\home\\dev\\" + std::u16string(c.name.begin(), c.name.end()));
    ASSERT_TRUE(fs_->set_delete(directory, true));
    c.refuse(path);
    fs_->cleanup(directory, kCleanupDelete);
    fs_->close(directory);
    EXPECT_TRUE(exists(host, path));
    EXPECT_THAT(lost_changes_, ElementsAre(AllOf(StartsWith(path + " was not deleted: "), HasSubstr(c.reason),
                                                 EndsWith("; it is still on the IBM i\n"))));
  }
}

// Windows was told at SetDelete that the file may go; at the last Cleanup the IBM i answers, or not, and
// the user hears only what is true. The answer that never came is the last: the connection is gone then.
TEST_F(WriteSide, ADeleteAtCleanupIsToldAsTheIbmIAnsweredIt) {
  // An empty line field means the cleanup must say nothing. A failure code on delete_file either
  // produces no line or the "was not deleted" line, as each case sets.
  struct Case {
    std::string name;
    std::function<void()> answer;
    std::string line;  // after the path; empty: no line
  };
  const Case cases[] = {
      {"deleted-by-another-user", [this] { host.fail_next(RequestKind::delete_file, 2); }, ""},
      {"folder-deleted-by-another-user", [this] { host.fail_next(RequestKind::delete_file, 3); }, ""},
      {"unauthorized", [this] { host.fail_next(RequestKind::delete_file, kAccessDenied); },
       " was not deleted: .*access denied.*; it is still on the IBM i\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lost_changes_.clear();
    const std::string path = "/home/dev/" + c.name + ".txt";
    add_file(path);
    const auto file = opened(u"\\home\\dev\\" + std::u16string(c.name.begin(), c.name.end()) + u".txt");
    ASSERT_TRUE(fs_->set_delete(file, true));
    c.answer();
    fs_->cleanup(file, kCleanupDelete);
    fs_->close(file);
    if (c.line.empty()) {
      EXPECT_THAT(lost_changes_, IsEmpty());
    } else {
      EXPECT_THAT(lost_changes_, ElementsAre(MatchesRegex(path + c.line)));
    }
    host.clear_requests();
    EXPECT_TRUE(fs_->lookup_entry(path));
    // One list_attributes request shows that the lookup after the cleanup was not answered from
    // the cache.
    EXPECT_EQ(host.count(RequestKind::list_attributes), 1u) << "asked of the IBM i again";
  }
}

// The connection to the file server fails before or during the delete that the last handle's Cleanup
// sends. Only a delete that went out and got no answer may have been made; the requests the fake saw
// tell what went out.
TEST_F(WriteSide, ADeleteIsToldAsPerhapsMadeOnlyWhenItWentOutUnanswered) {
  // remount applies a time limit per case, so the two-second limit lets the hung lookup time out
  // quickly. sent lists exactly the requests the fake saw on the file after clear_requests. Only
  // the third case reached the delete, and only its line says "may not have been".
  struct Case {
    std::string name;
    std::string file;  // in /home/dev
    std::chrono::milliseconds limit;
    std::function<void()> fail;
    std::string line;               // after the path
    std::vector<RequestKind> sent;  // each on the file
  };
  const Case cases[] = {
      {"unusable before it, after a read of another file broke off",
       "never-sent.txt",
       morva::server::kExchangeTimeLimit,
       [this] { break_file_service(); },
       " was not deleted: file-service connection is unusable after a failed exchange; it is still on the "
       "IBM i\n",
       {}},
      {"time-out on the lookup before it",
       "not-looked-up.txt",
       std::chrono::seconds(2),
       [this] { host.hang_next(RequestKind::list_attributes); },
       " was not deleted: timed out waiting for file service at .*; it is still on the IBM i\n",
       {RequestKind::list_attributes}},
      {"connection dropped at the delete",
       "unanswered.txt",
       morva::server::kExchangeTimeLimit,
       [this] { host.drop_next(RequestKind::delete_file); },
       " may not have been deleted: early eof; look on the IBM i\n",
       {RequestKind::list_attributes, RequestKind::delete_file}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remount(c.limit);
    lost_changes_.clear();
    const std::string path = "/home/dev/" + c.file;
    add_file(path);
    const auto doomed = opened(u"\\home\\dev\\" + std::u16string(c.file.begin(), c.file.end()));
    ASSERT_TRUE(fs_->set_delete(doomed, true));
    host.clear_requests();
    c.fail();
    fs_->cleanup(doomed, kCleanupDelete);
    fs_->close(doomed);
    std::vector<fake_ibmi::ServedRequest> sent;
    for (const RequestKind kind : c.sent) sent.push_back(file_request(kind, path));
    EXPECT_EQ(host.requests(), sent);
    EXPECT_THAT(lost_changes_, ElementsAre(MatchesRegex(path + c.line)));
    // The file survives every case, because the fake ends a connection without serving the request
    // that was in flight.
    EXPECT_TRUE(exists(host, path)) << "the fake ends a connection before it serves the request";
  }
}

// The first handle's cleanup has flags 0 even though its mark was set, and the file stays. Only
// the second handle's cleanup, which carries kCleanupDelete, removes it.
TEST_F(WriteSide, ADeleteHappensAtTheCleanupOfTheLastHandleOnly) {
  const auto first = opened(kNotes);
  const auto second = opened(kNotes);
  ASSERT_TRUE(fs_->set_delete(first, true));
  fs_->cleanup(first, 0);
  EXPECT_TRUE(exists(host, kNotesPath)) << "WinFsp passes the delete to the last handle's cleanup";
  fs_->cleanup(second, kCleanupDelete);
  EXPECT_FALSE(exists(host, kNotesPath));
}

// A write-back that fails at close is reported once through lost_changes_. The member keeps its
// old records.
TEST_F(WriteSide, ChangesLostAtCloseAreToldWithoutLogging) {
  auto member = opened(kHello);
  write(member, "X", 0);
  host.fail_next(RequestKind::open_file, kAccessDenied);
  fs_->close(std::move(member));
  EXPECT_THAT(lost_changes_, ElementsAre(hello_lost_for_access_denied()));
  EXPECT_EQ(hello_lines(), kHelloLines);
}

// Resetting fs_ unmounts the filesystem. The changed member is written back. The single
// file_description request shows that the unchanged DEVLIB member sent nothing.
TEST_F(WriteSide, UnmountWritesBackEveryMemberStillOpenWithChanges) {
  const auto changed = opened(kHello);
  const auto unchanged = opened(u"\\QSYS.LIB\\DEVLIB.LIB\\QCLSRC.FILE\\HELLO.MBR");
  write(changed, "X", 0);
  host.clear_requests();
  fs_.reset();
  EXPECT_EQ(hello_lines(), with_first_line("XGM"));
  EXPECT_EQ(host.count(RequestKind::file_description), 1u) << "the member without changes sends nothing";
  EXPECT_THAT(lost_changes_, IsEmpty());
}

// A write-back refused at unmount produces the same lost-changes line as a refusal at close.
TEST_F(WriteSide, ChangesThatCannotGoBackAtUnmountAreTold) {
  const auto member = opened(kHello);
  write(member, "X", 0);
  host.fail_next(RequestKind::open_file, kAccessDenied);
  fs_.reset();
  EXPECT_THAT(lost_changes_, ElementsAre(hello_lost_for_access_denied()));
  EXPECT_EQ(hello_lines(), kHelloLines);
}

// An empty write at offset 40 still raises FileSize to 40 and marks the buffer dirty. After the
// flush the member has one extra empty last record.
TEST_F(WriteSide, AWriteOfNoBytesPastTheEndOfAMemberReachesTheIbmI) {
  const auto member = opened(kHello);
  const std::string nothing;
  EXPECT_EQ(fs_->write(member, std::as_bytes(std::span(nothing)), 40, false, false, info_), 0u);
  EXPECT_EQ(info_.FileSize, 40u);
  EXPECT_TRUE(member->file.text->dirty);
  ASSERT_TRUE(fs_->flush(member, info_));
  EXPECT_EQ(hello_lines(), (std::vector<std::string>{"PGM", "SNDPGMMSG MSG('Hej')", "ENDPGM", ""}));
}

}  // namespace
}  // namespace varlin::filesystem
