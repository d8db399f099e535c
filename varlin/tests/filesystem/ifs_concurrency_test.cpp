// WinFsp calls the context from several dispatcher threads at once; each call still gets its own answer.
#include <gmock/gmock.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <thread>

#include "captured_events.hpp"
#include "fake_host_mount.hpp"
#include "operations_fixture.hpp"

namespace varlin::filesystem {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

constexpr int kThreads = 8;
constexpr int kRounds = 10;

TEST_F(FakeHostMount, ServesManyThreadsAtOnceThroughBothConnections) {
  const auto fs = mount("/", 0s);  // every call reaches the IBM i
  ASSERT_TRUE(fs);
  const MemberLocation hello{"DEVLIB", "QCLSRC", "/QSYS.LIB/DEVLIB.LIB/QCLSRC.FILE/HELLO.MBR"};
  // Each call answers whether it got the right answer.
  const std::function<bool()> calls[] = {
      [&fs] {
        const auto listed = fs->list_directory("/QSYS.LIB/DEVLIB/QCLSRC");
        return listed && names_of(*listed) == std::vector<std::string>{"EMPTY.clp", "HELLO.clp"};
      },
      [&fs, &hello] {
        return fs->load_content("/QSYS.LIB/DEVLIB/QCLSRC/HELLO.clp", hello)
            .value_or("")
            .ends_with("ENDPGM\n");
      },
      [&fs] { return fs->lookup_entry("/home/tester/notes.txt") == built_file(23); },
  };
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&call = calls[t % std::size(calls)], &wrong] {
      for (int round = 0; round < kRounds; ++round)
        if (!call()) ++wrong;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

// Two editor windows save two members of one source file again and again, each as Notepad does: open,
// replacing the file's content, write, FlushFileBuffers, Cleanup, Close. Each write-back keeps its copy in
// the source file's folder on this computer while the other's discards its own there, and with it the folders
// it leaves empty.
TEST_F(OperationsTest, TwoEditorsSavingMembersOfOneSourceFileAtOnceHaveEverySaveHeld) {
  constexpr int kSaves = 200;
  const struct {
    std::u16string_view drive_name;
    std::string_view member;
  } editors[] = {
      {u"\\QSYS.LIB\\DEVLIB.LIB\\QCLSRC.FILE\\HELLO.MBR", "HELLO"},
      {u"\\QSYS.LIB\\DEVLIB.LIB\\QCLSRC.FILE\\EMPTY.MBR", "EMPTY"},
  };
  const auto text_of = [](int save) { return fmt::format("PGM /* save {:04} */\nENDPGM\n", save); };
  std::atomic<int> refused = 0;
  std::vector<std::thread> threads;
  for (const auto& editor : editors) {
    threads.emplace_back([&] {
      for (int save = 0; save < kSaves; ++save) {
        const auto file = opened(editor.drive_name);
        if (!file) return;
        winfsp::FSP_FSCTL_FILE_INFO info{};
        EXPECT_TRUE(fs_->overwrite(file, 0, info));
        write(file, text_of(save), 0);
        if (!fs_->flush(file, info)) ++refused;
        fs_->cleanup(file, 0);
        fs_->close(file);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(refused, 0);
  EXPECT_THAT(lost_changes_, ::testing::IsEmpty());
  for (const auto& editor : editors) {
    EXPECT_EQ(host.with_tree([&](const fake_ibmi::IfsTree& tree) {
      return tree.member_lines("DEVLIB", "QCLSRC", editor.member);
    }),
              std::vector<std::string>({fmt::format("PGM /* save {:04} */", kSaves - 1), "ENDPGM"}))
        << editor.member;
  }
  EXPECT_THAT(recovery_folder.files(), ::testing::IsEmpty()) << "every copy went once its text was held";
}

// An indexer keeps opening files that no cache holds while Explorer renames another: the rename waits
// only for the open already under way when it began, and an open that begins while the rename waits
// comes after it.
TEST_F(OperationsTest, ARenameWaitsOnlyForTheOpensUnderWayWhenItBegan) {
  using fake_ibmi::RequestKind;
  const auto moving = opened(u"\\home\\dev\\notes.txt");
  const CapturedEvents events;
  const auto logged = [&events](std::string_view message) {
    return std::ranges::any_of(events.lines(),
                               [message](const std::string& line) { return line.starts_with(message); });
  };
  host.clear_requests();
  host.hold_next(RequestKind::list_attributes);
  auto under_way = std::async(std::launch::async, [this] { return open(u"\\home\\dev\\sub\\inner.txt"); });
  EXPECT_TRUE(host.wait_for(RequestKind::list_attributes, 1));
  auto renaming = std::async(std::launch::async, [this, &moving] {
    return fs_->rename(moving, name(u"\\home\\dev\\moved.txt"), false);
  });
  EXPECT_TRUE(eventually([&] { return logged("renaming waits for the opens under way"); }));
  auto later = std::async(std::launch::async, [this] { return open(u"\\home\\dev\\a"); });
  EXPECT_TRUE(eventually([&] { return logged("opening waits for a rename under way path=/home/dev/a"); }));
  host.release_held();

  const auto first = under_way.get();
  EXPECT_TRUE(first);
  EXPECT_TRUE(renaming.get());
  const auto second = later.get();
  EXPECT_TRUE(second);
  EXPECT_THAT(host.requests(),
              ElementsAre(file_request(RequestKind::list_attributes, "/home/dev/sub/inner.txt"),
                          file_request(RequestKind::rename, "/home/dev/notes.txt"),
                          file_request(RequestKind::list_attributes, "/home/dev/a")));
  for (const auto& file : {moving, first.value_or(nullptr), second.value_or(nullptr)}) {
    if (!file) continue;
    fs_->cleanup(file, kNoOptions);
    fs_->close(file);
  }
}

}  // namespace
}  // namespace varlin::filesystem
