/*
 * Drives an IfsFileSystem mounted over the fake IBM i the way WinFsp would call it, and decodes
 * what it returns. SetUp fills the fake's tree and then mounts. remount releases any old mount
 * before connecting a new one, so every test starts from a fresh fs_. Each wrapper records a
 * failed operation with EXPECT_TRUE and returns an empty value, so a test keeps running and fails
 * on its later comparison. Lines the mount reports about lost changes are collected in
 * lost_changes_ under a lock.
 */
#include "operations_fixture.hpp"

#include <cstring>
#include <span>

#include "winfsp/dir_info.hpp"

namespace varlin::filesystem {

void add_operation_entries(fake_ibmi::IfsTree& tree) {
  // The names B, _ and a sort as 0x42 < 0x5F < 0x61 by byte, unlike an alphabetical order that
  // ignores case, where a would come before B; the listing test relies on this.
  tree.add_file("/home/dev/notes.txt", "0123456789")
      .add_file("/home/dev/B", "")
      .add_file("/home/dev/_", "")
      .add_file("/home/dev/a", "")
      .add_directory("/home/dev/sub")
      .add_file("/home/dev/sub/inner.txt", "inner")
      .add_library("OPSLIB")
      .add_source_file("OPSLIB", "QCLSRC", {.record_length = 92, .ccsid = 277})
      .add_member("OPSLIB", "QCLSRC", "HELLO",
                  {.lines = {"PGM", "SNDPGMMSG MSG('Hej')", "ENDPGM"}, .source_type = "CLP"});
}

std::u16string name(std::u16string_view text) {
  std::u16string terminated(text);
  // The returned size counts the zero, so u"\\" becomes two units.
  terminated.push_back(u'\0');
  return terminated;
}

Listing listing_in(const std::vector<std::byte>& buffer, std::uint32_t bytes) {
  Listing listing;
  std::uint32_t at = 0;
  // The loop needs two bytes for a record's size field, so a trailing fragment shorter than that
  // is never read.
  while (at + sizeof(std::uint16_t) <= bytes) {
    std::uint16_t size = 0;
    std::memcpy(&size, buffer.data() + at, sizeof(size));
    // A zero size is the end marker; only that sets ended, and a buffer that fills up without one
    // leaves it false.
    if (size == 0) {
      listing.ended = true;
      break;
    }
    const auto* record = reinterpret_cast<const winfsp::FSP_FSCTL_DIR_INFO*>(buffer.data() + at);
    listing.names.emplace_back(winfsp::dir_info_name(*record));
    // Records start on 8-byte boundaries: a size of 27 advances 32 bytes, and a size of 32
    // advances exactly 32.
    at += (size + 7u) & ~7u;
  }
  return listing;
}

void OperationsTest::SetUp() {
  host.with_tree(add_operation_entries);
  remount(morva::server::kExchangeTimeLimit);
}

void OperationsTest::remount(std::chrono::milliseconds limit) {
  MountSettings settings = settings_for("/");
  // This limit is the one AMemberMayNotGrowBeyondTheLargestBufferedSize probes at offsets 999 and
  // 1000.
  settings.max_file_size = 1000;
  settings.time_limit = limit;
  // The mount may report from several threads at once, hence the lock.
  settings.lost_changes = [this](std::string_view line) {
    std::lock_guard lock(lost_changes_lock_);
    lost_changes_.emplace_back(line);
  };
  // The old mount is released before the new one connects, so only one mount exists at a time; the
  // lost-changes fields are declared before fs_ and so outlive it.
  fs_.reset();
  auto mounted = IfsFileSystem::connect(std::move(settings));
  // ASSERT_TRUE returns from this void method on failure, leaving fs_ null.
  ASSERT_TRUE(mounted) << mounted.error().text();
  fs_ = std::move(*mounted);
}

OperationResult<OpenFileRef> OperationsTest::open(std::u16string_view path, std::uint32_t options) {
  winfsp::FSP_FSCTL_OPEN_FILE_INFO info{};
  return fs_->open(name(path), options, 0, info);
}

OpenFileRef OperationsTest::opened(std::u16string_view path) {
  auto file = open(path);
  EXPECT_TRUE(file.has_value());
  // On failure this gives nullptr after the failure has been recorded.
  return file ? *file : nullptr;
}

std::string OperationsTest::read_all(const OpenFileRef& file, std::uint64_t offset, std::uint32_t length) {
  std::vector<std::byte> buffer(length);
  auto count = fs_->read(file, buffer, offset);
  EXPECT_TRUE(count.has_value());
  // Only the *count bytes actually read are kept, so a read at or past the end gives an empty
  // string.
  return count ? std::string(reinterpret_cast<const char*>(buffer.data()), *count) : std::string();
}

std::uint32_t OperationsTest::write(const OpenFileRef& file, std::string_view text, std::uint64_t offset) {
  winfsp::FSP_FSCTL_FILE_INFO info{};
  auto written = fs_->write(file, std::as_bytes(std::span(text)), offset, false, false, info);
  EXPECT_TRUE(written.has_value());
  return written.value_or(0);
}

Listing OperationsTest::list(const OpenFileRef& directory, std::optional<std::u16string> marker,
                             std::uint32_t length) {
  std::vector<std::byte> buffer(length);
  DirectoryBuffer directory_buffer(winfsp_, buffer.data(), length);
  // The marker is zero-terminated like any name WinFsp passes.
  std::optional<std::u16string> terminated = marker ? std::optional(name(*marker)) : std::nullopt;
  auto bytes =
      fs_->read_directory(directory, std::nullopt,
                          terminated ? std::optional<FileName>(*terminated) : std::nullopt, directory_buffer);
  EXPECT_TRUE(bytes.has_value());
  // bytes is the filled part of the buffer; listing_in reads no further.
  return bytes ? listing_in(buffer, *bytes) : Listing{};
}

void OperationsTest::break_file_service() {
  const auto notes = opened(u"\\home\\dev\\notes.txt");
  // Only the next read request is dropped, and that read must fail; clear_requests then restarts
  // the fake's request counts for the test.
  host.drop_next(fake_ibmi::RequestKind::read_file);
  std::vector<std::byte> buffer(4);
  EXPECT_FALSE(fs_->read(notes, buffer, 0));
  fs_->close(notes);
  host.clear_requests();
}

void OperationsTest::rename_folder(std::u16string_view from, std::u16string_view to) {
  const auto folder = opened(from);
  ASSERT_TRUE(fs_->rename(folder, name(to), false));
  // Cleanup flags 0 ask for no delete.
  fs_->cleanup(folder, 0);
  fs_->close(folder);
}

}  // namespace varlin::filesystem
