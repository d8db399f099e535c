/*
 * Tests IfsFileSystem operations through the OperationsTest fixture against the fake IBM i. They
 * cover path mapping, open options, reads of buffered members and of stream files, directory
 * listings with markers, writes and size limits, create, delete and rename, and size and time
 * changes. Many tests clear the fake's request record and then count requests of one kind. That
 * shows which operations reached the host and which were served from memory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morva/ccsid/utf16.hpp"
#include "operations_fixture.hpp"

namespace varlin::filesystem {
namespace {

using fake_ibmi::RequestKind;

TEST_F(OperationsTest, NamesBecomeRemotePathsOrInvalidInput) {
  EXPECT_EQ(fs_->remote_path(name(u"\\")), "/");
  // Repeated backslashes collapse to single slashes.
  EXPECT_EQ(fs_->remote_path(name(u"\\\\home\\\\\\dev")), "/home/dev");
  // A ".." or "." component, or a forward slash inside a name, gives invalid_input rather than a
  // path.
  for (std::u16string_view bad : {u"\\home\\..\\x", u"\\.\\x", u"\\a/b"})
    EXPECT_EQ(fs_->remote_path(name(bad)),
              std::unexpected(OperationError(morva::IoErrorKind::invalid_input)));
}

TEST_F(OperationsTest, OpenChecksTheDirectoryOptions) {
  EXPECT_EQ(open(u"\\home\\dev", winfsp::kFileNonDirectoryFile).error(),
            OperationError(winfsp::kStatusFileIsADirectory));
  EXPECT_EQ(open(u"\\home\\dev\\notes.txt", winfsp::kFileDirectoryFile).error(),
            OperationError(winfsp::kStatusNotADirectory));
  EXPECT_EQ(open(u"\\home\\dev\\missing").error(), OperationError(winfsp::kStatusObjectNameNotFound));
}

TEST_F(OperationsTest, AMemberIsReadWholeAtOpenAndServedFromMemory) {
  const auto member = opened(u"\\QSYS.LIB\\OPSLIB.LIB\\QCLSRC.FILE\\HELLO.MBR");
  ASSERT_TRUE(member);
  // The three member lines each end in '\n': 4 + 21 + 7 = 32 bytes.
  const std::string text = "PGM\nSNDPGMMSG MSG('Hej')\nENDPGM\n";
  host.clear_requests();
  EXPECT_EQ(read_all(member), text);
  // Offset 4 skips "PGM\n", and 9 bytes take exactly "SNDPGMMSG".
  EXPECT_EQ(read_all(member, 4, 9), "SNDPGMMSG");
  EXPECT_EQ(read_all(member, text.size()), "");
  // Reads at the size (32) or far beyond it both give nothing rather than an error.
  EXPECT_EQ(read_all(member, 5000), "");
  EXPECT_TRUE(host.requests().empty()) << "reads of a buffered member ask nothing";
  winfsp::FSP_FSCTL_FILE_INFO info{};
  ASSERT_TRUE(fs_->get_file_info(member, info));
  EXPECT_EQ(info.FileSize, text.size());
}

TEST_F(OperationsTest, AStreamFileIsReadRangeByRange) {
  const auto file = opened(u"\\home\\dev\\notes.txt");
  EXPECT_EQ(read_all(file, 3, 4), "3456");
  // Only 2 bytes remain after offset 8 of the 10, so the 4096-byte request gives "89".
  EXPECT_EQ(read_all(file, 8), "89");
  // Each read of a stream file becomes one read_file request to the host.
  EXPECT_EQ(host.count(RequestKind::read_file), 2u);
  const auto directory = opened(u"\\home\\dev");
  std::vector<std::byte> buffer(16);
  EXPECT_EQ(fs_->read(directory, buffer, 0).error(), OperationError(winfsp::kStatusFileIsADirectory));
}

// A program reads until a read gives it no bytes: the last read asks at the file's size.
TEST_F(OperationsTest, AProgramReadingAStreamFileToItsEndIsGivenNoBytesAtTheSize) {
  struct Case {
    std::string what;
    std::u16string path;
    std::uint32_t chunk;
    std::vector<std::string> reads;  // what each read gives, from offset 0 on
  };
  const Case cases[] = {
      {"type of a file", u"\\home\\dev\\notes.txt", 4096, {"0123456789", ""}},
      {"copy in chunks that end at the size", u"\\home\\dev\\notes.txt", 5, {"01234", "56789", ""}},
      {"type of an empty file", u"\\home\\dev\\B", 4096, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = opened(c.path);
    std::uint64_t offset = 0;
    for (const std::string& expected : c.reads) {
      EXPECT_EQ(read_all(file, offset, c.chunk), expected) << "at offset " << offset;
      // The offset advances by the bytes actually given, as a program reading to its end would.
      offset += expected.size();
    }
  }
}

TEST_F(OperationsTest, ListsInByteOrderWithDotEntriesBelowTheRoot) {
  const auto root = opened(u"\\");
  // The root has no dot entries, and "QSYS.LIB" precedes "home" because 'Q' (0x51) is below 'h'
  // (0x68).
  EXPECT_EQ(list(root).names, (std::vector<std::u16string>{u"QSYS.LIB", u"home"}));
  const auto dev = opened(u"\\home\\dev");
  const Listing all = list(dev);
  EXPECT_TRUE(all.ended);
  EXPECT_EQ(all.names, (std::vector<std::u16string>{u".", u"..", u"B", u"_", u"a", u"notes.txt", u"sub"}));
  // The marker is the last name already returned; listing resumes after it, so "." itself is left
  // out.
  EXPECT_EQ(list(dev, u".").names,
            (std::vector<std::u16string>{u"..", u"B", u"_", u"a", u"notes.txt", u"sub"}));
  EXPECT_EQ(list(dev, u"a").names, (std::vector<std::u16string>{u"notes.txt", u"sub"}));

  // A buffer too small for all: no end marker, so WinFsp asks again from the last name.
  const Listing first = list(dev, std::nullopt, 3 * 112);
  EXPECT_FALSE(first.ended);
  EXPECT_EQ(first.names, (std::vector<std::u16string>{u".", u"..", u"B"}));
}

TEST_F(OperationsTest, AnEntryWhoseNameWindowsCannotCarryIsLeftOutOfTheListing) {
  // Each face takes two UTF-16 units: 255 units fit a directory record, 256 do not.
  std::u16string fits;
  for (int i = 0; i < 127; ++i) fits += u"\U0001F600";
  fits += u"a";
  std::u16string too_long;
  for (int i = 0; i < 128; ++i) too_long += u"\U0001F600";
  host.with_tree([&](fake_ibmi::IfsTree& tree) {
    tree.add_file("/home/long/a.txt", "").add_file("/home/long/\U0001F601", "");
    // The tree's builder counts a name's bytes; these are placed as they are.
    const auto directory = tree.find("/home/long");
    for (const auto& shown : {fits, too_long}) {
      std::string utf8;
      morva::ccsid::append_utf8_of_utf16(shown, utf8);
      auto node = std::make_shared<fake_ibmi::Node>();
      node->name = utf8;
      node->kind = fake_ibmi::NodeKind::stream_file;
      directory->children.push_back(std::move(node));
    }
  });
  const Listing listed = list(opened(u"\\home\\long"));
  EXPECT_TRUE(listed.ended);
  // Only too_long is dropped; the entry after it is still listed, and the listing still ends.
  EXPECT_EQ(listed.names, (std::vector<std::u16string>{u".", u"..", u"a.txt", fits, u"\U0001F601"}));
}

TEST_F(OperationsTest, TheRootIsADirectoryOfTheUnixEpoch) {
  winfsp::FSP_FSCTL_FILE_INFO info{};
  ASSERT_TRUE(fs_->get_file_info(opened(u"\\"), info));
  EXPECT_EQ(info.FileAttributes, winfsp::kFileAttributeDirectory);
  EXPECT_EQ(info.FileSize, 0u);
  // 116444736000000000 is the Unix epoch expressed in Windows 100-nanosecond file-time ticks.
  for (std::uint64_t time : {info.CreationTime, info.LastAccessTime, info.LastWriteTime, info.ChangeTime})
    EXPECT_EQ(time, 116444736000000000u);
  EXPECT_EQ(info.IndexNumber, 14924153705535855226u) << "of \"/\"";
}

TEST_F(OperationsTest, AMarkerKeepsTheSnapshotOfItsEnumeration) {
  const auto dev = opened(u"\\home\\dev");
  list(dev);
  // "c" is added after the first listing; resuming from marker "a" still shows the earlier
  // snapshot.
  host.with_tree([](fake_ibmi::IfsTree& t) { t.add_file("/home/dev/c", ""); });
  EXPECT_EQ(list(dev, u"a").names, (std::vector<std::u16string>{u"notes.txt", u"sub"}));
}

TEST_F(OperationsTest, MemberWritesStayInMemoryUntilTheWriteBack) {
  const auto member = opened(u"\\QSYS.LIB\\OPSLIB.LIB\\QCLSRC.FILE\\HELLO.MBR");
  host.clear_requests();
  EXPECT_EQ(write(member, "XX", 40), 2u);
  // The member held 32 bytes, so writing at 40 fills bytes 32 to 39 with eight spaces. Reading
  // from 28 gives the tail "PGM\n" of ENDPGM, then the gap, then XX.
  EXPECT_EQ(read_all(member, 28), "PGM\n        XX") << "the gap is filled with spaces";
  EXPECT_EQ(host.count(RequestKind::write_file), 0u);

  winfsp::FSP_FSCTL_FILE_INFO info{};
  ASSERT_TRUE(fs_->flush(member, info));
  // The flushed size is 40 + 2 = 42 bytes.
  EXPECT_EQ(info.FileSize, 42u);
  EXPECT_GT(host.count(RequestKind::write_file), 0u);
  const auto lines =
      host.with_tree([](fake_ibmi::IfsTree& t) { return t.member_lines("OPSLIB", "QCLSRC", "HELLO"); });
  // The written bytes become one new source line after the three originals.
  EXPECT_EQ(lines, (std::vector<std::string>{"PGM", "SNDPGMMSG MSG('Hej')", "ENDPGM", "        XX"}));
}

TEST_F(OperationsTest, AMemberMayNotGrowBeyondTheLargestBufferedSize) {
  const auto member = opened(u"\\QSYS.LIB\\OPSLIB.LIB\\QCLSRC.FILE\\HELLO.MBR");
  winfsp::FSP_FSCTL_FILE_INFO info{};
  const std::string byte = "x";
  // With max_file_size 1000, a byte at offset 1000 would make 1001 bytes and is refused, while
  // offset 999 ends exactly at the limit.
  EXPECT_EQ(fs_->write(member, std::as_bytes(std::span(byte)), 1000, false, false, info).error(),
            OperationError(winfsp::kStatusDiskFull));
  EXPECT_TRUE(fs_->write(member, std::as_bytes(std::span(byte)), 999, false, false, info));
  EXPECT_EQ(fs_->set_file_size(member, 1001, false, info).error(), OperationError(winfsp::kStatusDiskFull));
}

TEST_F(OperationsTest, StreamWritesGoOutAtOnce) {
  const auto file = opened(u"\\home\\dev\\notes.txt");
  EXPECT_EQ(write(file, "AB", 12), 2u);
  // Writing at 12 past a 10-byte file leaves zero bytes at offsets 10 and 11.
  EXPECT_EQ(host.with_tree([](fake_ibmi::IfsTree& t) { return t.file_bytes("/home/dev/notes.txt"); }),
            fake_ibmi::Bytes({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0, 0, 'A', 'B'}));
  winfsp::FSP_FSCTL_FILE_INFO info{};
  const std::string nothing;
  host.clear_requests();
  // A zero-length write reports 0 bytes and sends no write_file, yet the returned info shows a
  // size of 20.
  EXPECT_EQ(fs_->write(file, std::as_bytes(std::span(nothing)), 20, false, false, info), 0u);
  EXPECT_EQ(host.count(RequestKind::write_file), 0u) << "a zero-length write sends nothing";
  EXPECT_EQ(info.FileSize, 20u);
  const std::string z = "Z";
  // With the last flag set, a write starting past the end is accepted but reports 0 bytes.
  EXPECT_EQ(fs_->write(file, std::as_bytes(std::span(z)), 30, false, true, info), 0u)
      << "a constrained write past the end writes nothing";
}

TEST_F(OperationsTest, MembersAreNeitherCreatedDeletedNorRenamed) {
  winfsp::FSP_FSCTL_OPEN_FILE_INFO info{};
  host.clear_requests();
  // The refusal comes before any request reaches the host.
  EXPECT_EQ(fs_->create(name(u"\\QSYS.LIB\\OPSLIB.LIB\\QCLSRC.FILE\\NEW.MBR"), 0, 0, 0, info).error(),
            OperationError(winfsp::kStatusAccessDenied));
  EXPECT_TRUE(host.requests().empty());
  const auto member = opened(u"\\QSYS.LIB\\OPSLIB.LIB\\QCLSRC.FILE\\HELLO.MBR");
  EXPECT_EQ(fs_->set_delete(member, true).error(), OperationError(winfsp::kStatusAccessDenied));
  EXPECT_EQ(fs_->rename(member, name(u"\\home\\dev\\hello.txt"), false).error(),
            OperationError(winfsp::kStatusAccessDenied));
  // Cleanup with the delete flag on a member deletes nothing on the host.
  fs_->cleanup(member, kCleanupDelete);
  EXPECT_EQ(host.count(RequestKind::delete_file), 0u);
}

TEST_F(OperationsTest, CreatesDeletesAndRenames) {
  winfsp::FSP_FSCTL_OPEN_FILE_INFO info{};
  auto created = fs_->create(name(u"\\home\\dev\\new.txt"), 0, 0, 0, info);
  ASSERT_TRUE(created);
  EXPECT_EQ(host.with_tree([](fake_ibmi::IfsTree& t) { return t.file_bytes("/home/dev/new.txt"); }),
            fake_ibmi::Bytes());
  // Creating a name that now exists gives a collision, not a second file.
  EXPECT_EQ(fs_->create(name(u"\\home\\dev\\new.txt"), 0, 0, 0, info).error(),
            OperationError(winfsp::kStatusObjectNameCollision));

  const auto sub = opened(u"\\home\\dev\\sub");
  const auto inner = opened(u"\\home\\dev\\sub\\inner.txt");
  // The directory is renamed while a file below it is open, and that file's remote path is updated
  // to the new place.
  ASSERT_TRUE(fs_->rename(sub, name(u"\\home\\dev\\moved"), false));
  EXPECT_EQ(read_all(inner), "inner") << "the open file below follows the rename";
  EXPECT_EQ(inner->file.path, "/home/dev/moved/inner.txt");

  ASSERT_TRUE(fs_->set_delete(*created, true));
  // The delete happens only once set_delete has marked the file and cleanup carries
  // kCleanupDelete.
  fs_->cleanup(*created, kCleanupDelete);
  EXPECT_FALSE(host.with_tree([](fake_ibmi::IfsTree& t) { return t.find("/home/dev/new.txt") != nullptr; }));
  EXPECT_EQ(open(u"\\home\\dev\\new.txt").error(), OperationError(winfsp::kStatusObjectNameNotFound));
}

TEST_F(OperationsTest, SizesAndTimesChangeWhatTheyMust) {
  const auto file = opened(u"\\home\\dev\\notes.txt");
  winfsp::FSP_FSCTL_FILE_INFO info{};
  host.clear_requests();
  // With the allocation flag set, 50 is an allocation larger than the 10-byte file, so the size
  // stays 10.
  ASSERT_TRUE(fs_->set_file_size(file, 50, true, info));
  EXPECT_EQ(info.FileSize, 10u) << "a larger allocation keeps the size";
  EXPECT_EQ(host.count(RequestKind::truncate), 0u) << "and sends nothing";
  ASSERT_TRUE(fs_->set_basic_info(file, 116444736000000000ull, info));
  EXPECT_EQ(info.LastWriteTime, 116444736000000000ull);
  // The Unix epoch's file time maps to a modified value of 0 in the entry.
  EXPECT_EQ(file->file.entry.modified, 0u);
}

}  // namespace
}  // namespace varlin::filesystem
