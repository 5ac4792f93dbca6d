#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "text/output_files.h"
#include "text/scratch_folder_test_support.h"

namespace vorn {
namespace {

class SafeOutputs : public ScratchFolderTest {
 protected:
  SafeOutputs() : ScratchFolderTest("/tmp/vorn-safe-outputs.XXXXXX") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    if (HasFatalFailure()) return;
    PrepareSafeOutputs();
  }

  static void Put(const std::string& name, const std::string& text, mode_t mode = 0644) {
    std::ofstream(name, std::ios::binary) << text;
    ASSERT_EQ(0, ::chmod(name.c_str(), mode));
  }
  static std::string Contents(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    if (!file) return "(none)";
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // The names in a folder, "." and ".." left out, sorted.
  static std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* const dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const struct dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
  }
  static FileIdentity IdentityOf(const std::string& name) {
    struct stat info;
    EXPECT_EQ(0, ::stat(name.c_str(), &info)) << name;
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  }
  static mode_t ModeOf(const std::string& name) {
    struct stat info;
    EXPECT_EQ(0, ::stat(name.c_str(), &info)) << name;
    return info.st_mode & 07777;
  }
  static int Write(std::unique_ptr<ByteSink>& sink, const std::string& text) {
    const int written = sink->Write(text.data(), text.size());
    return written != 0 ? written : sink->Close();
  }
};

TEST_F(SafeOutputs, ANewOutputAppearsOnlyWhenCommitted) {
  std::unique_ptr<ByteSink> sink;
  SafeOutput output;
  OpenedOutput opened;
  ASSERT_EQ(0, output.Open("new.ans", &sink, &opened));
  EXPECT_TRUE(output.pending());
  EXPECT_FALSE(opened.replaces);
  const std::vector<std::string> while_writing = Entries(".");
  ASSERT_EQ(1u, while_writing.size());
  EXPECT_EQ(0u, while_writing[0].find(".new.ans."));
  EXPECT_TRUE(opened.written == IdentityOf(while_writing[0]));
  ASSERT_EQ(0, Write(sink, "new"));
  ASSERT_EQ(0, output.Commit());
  EXPECT_FALSE(output.pending());
  EXPECT_EQ(std::vector<std::string>{"new.ans"}, Entries("."));
  EXPECT_EQ("new", Contents("new.ans"));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(0666 & ~mask, ModeOf("new.ans"));
}

// Until Commit the old file is as it was, and an abandoned output leaves nothing.
TEST_F(SafeOutputs, AnExistingOutputIsReplacedWholeOrNotAtAll) {
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "abandoned");
    Put("out.ans", "old", 0640);
    const FileIdentity old_identity = IdentityOf("out.ans");
    std::unique_ptr<ByteSink> sink;
    OpenedOutput opened;
    {
      SafeOutput output;
      ASSERT_EQ(0, output.Open("out.ans", &sink, &opened));
      EXPECT_TRUE(output.pending());
      EXPECT_TRUE(opened.replaces);
      EXPECT_TRUE(opened.replaced == old_identity);
      EXPECT_FALSE(opened.written == old_identity);
      ASSERT_EQ(0, Write(sink, "new"));
      EXPECT_EQ("old", Contents("out.ans"));
      if (commit) {
        ASSERT_EQ(0, output.Commit());
      }
    }
    EXPECT_EQ(std::vector<std::string>{"out.ans"}, Entries("."));
    EXPECT_EQ(commit ? "new" : "old", Contents("out.ans"));
    EXPECT_EQ(0640u, ModeOf("out.ans"));
  }
}

// The link stays a link, and the file it leads to is replaced in its own folder.
TEST_F(SafeOutputs, ALinkKeepsItsPlaceAndItsTargetIsReplaced) {
  ASSERT_EQ(0, ::mkdir("art", 0755));
  ASSERT_EQ(0, ::mkdir("board", 0755));
  Put("art/menu.ans", "old", 0600);
  ASSERT_EQ(0, ::symlink("../art/menu.ans", "board/menu.ans"));
  std::unique_ptr<ByteSink> sink;
  SafeOutput output;
  ASSERT_EQ(0, output.Open("board/menu.ans", &sink));
  EXPECT_EQ(2u, Entries("art").size());
  ASSERT_EQ(0, Write(sink, "new"));
  ASSERT_EQ(0, output.Commit());
  struct stat info;
  ASSERT_EQ(0, ::lstat("board/menu.ans", &info));
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(std::vector<std::string>{"menu.ans"}, Entries("art"));
  EXPECT_EQ("new", Contents("art/menu.ans"));
  EXPECT_EQ(0600u, ModeOf("art/menu.ans"));
}

// What a rename cannot stand for is written in place, emptied at once, as a plain
// creation does: several links, the process's own descriptors, a device, a FIFO.
TEST_F(SafeOutputs, WritesInPlaceWhatARenameWouldNotReplace) {
  Put("linked.ans", "old");
  ASSERT_EQ(0, ::link("linked.ans", "other.ans"));
  Put("held.ans", "old");
  const int held = ::open("held.ans", O_WRONLY);
  ASSERT_LE(0, held);
  ASSERT_EQ(0, ::mkfifo("pipe", 0644));
  const int reader = ::open("pipe", O_RDONLY | O_NONBLOCK);
  ASSERT_LE(0, reader);
  const std::string fd = std::to_string(held);
  // The null device: as root a node of the test's own, so that a faulty Open that put
  // a file in the place of a device would not take /dev/null from the whole machine;
  // anyone else cannot replace that one. A root without the right to make devices (in
  // some containers) uses the machine's.
  std::string device = "/dev/null";
  if (::geteuid() == 0 && ::mknod("null", S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
    device = "null";
  }
  const struct {
    std::string name;
    std::string replaced_file;  // that now holds "new", or empty
  } kCases[] = {
      {"linked.ans", "other.ans"},
      {"/proc/self/fd/" + fd, "held.ans"},
      {"/dev/fd/" + fd, "held.ans"},
      {device, ""},
      {"pipe", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (!c.replaced_file.empty()) {
      ASSERT_EQ(0, ::ftruncate(held, 0));
      ASSERT_EQ(3, ::pwrite(held, "old", 3, 0));
    }
    const std::vector<std::string> before = Entries(".");
    std::unique_ptr<ByteSink> sink;
    SafeOutput output;
    OpenedOutput opened;
    ASSERT_EQ(0, output.Open(c.name, &sink, &opened));
    EXPECT_FALSE(output.pending());
    EXPECT_FALSE(opened.replaces);
    EXPECT_EQ(before, Entries("."));
    if (!c.replaced_file.empty()) {
      EXPECT_EQ("", Contents(c.replaced_file));
      EXPECT_TRUE(opened.written == IdentityOf(c.replaced_file));
    }
    ASSERT_EQ(0, Write(sink, "new"));
    if (!c.replaced_file.empty()) {
      EXPECT_EQ("new", Contents(c.replaced_file));
    }
  }
  char piped[8] = {};
  EXPECT_EQ(3, ::read(reader, piped, sizeof piped));
  ::close(reader);
  ::close(held);
  struct stat info;
  ASSERT_EQ(0, ::stat(device.c_str(), &info));
  EXPECT_TRUE(S_ISCHR(info.st_mode)) << device << " is no longer a device";
}

// Where a plain creation fails, Open fails with its error and leaves the old file.
TEST_F(SafeOutputs, FailsAsAPlainCreationWould) {
  ASSERT_EQ(0, ::mkdir("folder", 0755));
  Put("read-only.ans", "old", 0444);
  const bool privileged = ::geteuid() == 0;
  const struct {
    std::string name;
    int error;
  } kCases[] = {
      {"folder", EISDIR},
      {"missing/out.ans", ENOENT},
      {std::string("out\0x", 5), ENOENT},
      {"read-only.ans", privileged ? 0 : EACCES},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.error == 0) continue;  // the superuser may write any file
    std::unique_ptr<ByteSink> sink;
    SafeOutput output;
    EXPECT_EQ(c.error, output.Open(c.name, &sink));
    EXPECT_FALSE(output.pending());
    EXPECT_EQ((std::vector<std::string>{"folder", "read-only.ans"}), Entries("."));
    EXPECT_EQ("old", Contents("read-only.ans"));
  }
}

// A writable file in a folder that takes no new file is written in place.
TEST_F(SafeOutputs, AFolderThatTakesNoNewFileIsWrittenInPlace) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser makes files in any folder";
  ASSERT_EQ(0, ::mkdir("closed", 0755));
  Put("closed/out.ans", "old");
  ASSERT_EQ(0, ::chmod("closed", 0555));
  std::unique_ptr<ByteSink> sink;
  SafeOutput output;
  ASSERT_EQ(0, output.Open("closed/out.ans", &sink));
  EXPECT_FALSE(output.pending());
  ASSERT_EQ(0, Write(sink, "new"));
  EXPECT_EQ("new", Contents("closed/out.ans"));
  std::unique_ptr<ByteSink> other;
  SafeOutput missing;
  EXPECT_EQ(EACCES, missing.Open("closed/new.ans", &other));
}

// A failed rename keeps the old file and removes the temporary one.
TEST_F(SafeOutputs, AFailedCommitKeepsTheOldFile) {
  Put("out.ans", "old");
  std::unique_ptr<ByteSink> sink;
  SafeOutput output;
  ASSERT_EQ(0, output.Open("out.ans", &sink));
  ASSERT_EQ(0, Write(sink, "new"));
  // The old file's place is taken by a folder that is not empty: no rename replaces it.
  ASSERT_EQ(0, ::rename("out.ans", "kept.ans"));
  ASSERT_EQ(0, ::mkdir("out.ans", 0755));
  Put("out.ans/inside", "");
  EXPECT_NE(0, output.Commit());
  EXPECT_EQ((std::vector<std::string>{"kept.ans", "out.ans"}), Entries("."));
  EXPECT_EQ("old", Contents("kept.ans"));
}

// The cleanup of an interrupted run, in a process of its own: no output is started
// after it.
TEST_F(SafeOutputs, RemovingUnfinishedOutputsLeavesTheOldFile) {
  Put("out.ans", "old");
  EXPECT_EXIT(
      {
        std::unique_ptr<ByteSink> sink;
        SafeOutput output;
        std::unique_ptr<ByteSink> second;
        SafeOutput after;
        const bool made = output.Open("out.ans", &sink) == 0 && Entries(".").size() == 2;
        RemoveUnfinishedOutputs();
        const bool removed = Entries(".") == std::vector<std::string>{"out.ans"} &&
                             Contents("out.ans") == "old";
        const bool none_after = after.Open("new.ans", &second) != 0 && !after.pending();
        std::_Exit(made && removed && none_after ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorn
