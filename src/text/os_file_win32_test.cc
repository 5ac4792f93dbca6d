/*
 * Runs the Windows file functions of os_file.h against real files and checks bytes, error codes
 * and identities. The fixture makes an empty scratch folder per test, with one subfolder, and
 * makes it the working folder, so the relative names in the tests resolve there. Put and Get go
 * through binary fstreams, so what a sink or source does is checked by other means than the code
 * under test.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "text/os_file.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// A fresh folder that is also the working folder while the test runs.
class WindowsFiles : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("vorn-os-file-" + std::string(testing::UnitTest::GetInstance()
                                              ->current_test_info()
                                              ->name()));
    // A run that was cut short may have left this folder behind, since its name depends on the
    // test's name alone.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "folder");
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The working folder must be left first: Windows does not remove a folder that is a process's
    // current one.
    fs::current_path(saved_);
    fs::remove_all(dir_);
  }
  static void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string Get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path saved_;
  fs::path dir_;
};

TEST_F(WindowsFiles, BytesPassUnchanged) {
  // The length is given by hand, and the literal is split after \x1a because the e would otherwise
  // be read as a third hex digit.
  const std::string bytes("a\r\nb\nc\rd\x1a" "e\r\n\n", 13);
  std::unique_ptr<ByteSink> sink;
  ASSERT_EQ(0, CreateFileForWriting("out.bin", &sink));
  ASSERT_EQ(0, sink->Write(bytes.data(), bytes.size()));
  ASSERT_EQ(0, sink->Close());
  EXPECT_EQ(bytes, Get("out.bin"));

  std::unique_ptr<ByteSource> source;
  ASSERT_EQ(0, OpenFileForReading("out.bin", &source));
  std::string read;
  // Smaller than the data, so the 13 bytes arrive as 4, 4, 4 and 1; a count of 0 with result 0
  // then marks the end.
  char buffer[4];
  for (;;) {
    std::size_t count = 0;
    ASSERT_EQ(0, source->Read(buffer, sizeof buffer, &count));
    if (count == 0) break;
    read.append(buffer, count);
  }
  EXPECT_EQ(0, source->Close());
  EXPECT_EQ(bytes, read);
}

TEST_F(WindowsFiles, CreatingEmptiesAnExistingFile) {
  Put("old.txt", "old contents");
  std::unique_ptr<ByteSink> sink;
  ASSERT_EQ(0, CreateFileForWriting("old.txt", &sink));
  ASSERT_EQ(0, sink->Write("new", 3));
  ASSERT_EQ(0, sink->Close());
  EXPECT_EQ("new", Get("old.txt"));
}

// The system's own codes: 2 file not found, 3 path not found, 5 access denied.
TEST_F(WindowsFiles, FailuresGiveTheSystemCodes) {
  Put("file.txt", "x");
  const struct {
    std::string name;
    int open_error;
    int create_error;
  } kCases[] = {
      {"missing.txt", 2, 0},
      {"no-folder/missing.txt", 3, 3},
      {"folder", 5, 5},  // a directory is no file, for reading or writing
      {std::string("file.txt\0x", 10), 2, 2},
  };
  // The order matters: creating missing.txt succeeds and leaves a file, so opening and FileExists
  // are checked before it. In the last row file.txt does exist, so a name cut at its NUL byte
  // would be found.
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    std::unique_ptr<ByteSource> source;
    EXPECT_EQ(c.open_error, OpenFileForReading(c.name, &source));
    EXPECT_EQ(nullptr, source);
    EXPECT_FALSE(FileExists(c.name));
    std::unique_ptr<ByteSink> sink;
    EXPECT_EQ(c.create_error, CreateFileForWriting(c.name, &sink));
    if (sink) {
      EXPECT_EQ(0, sink->Close());
    }
  }
  EXPECT_TRUE(FileExists("file.txt"));
}

TEST_F(WindowsFiles, SameFileFollowsTheFileNotTheName) {
  Put("a.txt", "a");
  Put("b.txt", "b");
  const std::string absolute = (dir_ / "a.txt").string();
  EXPECT_TRUE(SameFile("a.txt", absolute));
  EXPECT_TRUE(SameFile("a.txt", "folder\\..\\a.txt"));
  EXPECT_TRUE(SameFile("folder", (dir_ / "folder").string()));
  EXPECT_FALSE(SameFile("a.txt", "b.txt"));
  EXPECT_FALSE(SameFile("a.txt", "missing.txt"));
  // Equal names are not enough: a file that cannot be opened has no identity to compare.
  EXPECT_FALSE(SameFile("missing.txt", "missing.txt"));
}

// Reading the output being written is refused by comparing these identities.
TEST_F(WindowsFiles, IdentitiesOfOpenFiles) {
  Put("other.txt", "o");
  std::unique_ptr<ByteSink> sink;
  FileIdentity written;
  ASSERT_EQ(0, CreateFileForWriting("out.txt", &sink, &written));
  std::unique_ptr<ByteSource> source;
  FileIdentity read;
  // The sink is still open here; this works because the writer shares reading and the reader
  // shares writing.
  ASSERT_EQ(0, OpenFileForReading((dir_ / "out.txt").string(), &source, &read));
  EXPECT_TRUE(written == read);
  ASSERT_EQ(0, OpenFileForReading("other.txt", &source, &read));
  EXPECT_FALSE(written == read);

  // A device has no file index: two handles of it are never one file.
  FileIdentity first, second;
  // Each open draws a fresh number from IdentityOf's counter, so the two differ.
  ASSERT_EQ(0, OpenFileForReading("NUL", &source, &first));
  ASSERT_EQ(0, OpenFileForReading("NUL", &source, &second));
  EXPECT_FALSE(first == second);
  EXPECT_EQ(0, sink->Close());
}

}  // namespace
}  // namespace vorn
