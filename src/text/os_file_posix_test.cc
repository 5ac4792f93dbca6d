#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "text/os_file.h"
#include "text/scratch_folder_test_support.h"

namespace vorn {
namespace {

using Result = DosNameLookup::Result;

class DosNames : public ScratchFolderTest {
 protected:
  DosNames() : ScratchFolderTest("/tmp/vorn-dos-names.XXXXXX") {}

  static void Folder(const std::string& name) { ASSERT_EQ(0, ::mkdir(name.c_str(), 0755)); }
  static void File(const std::string& name) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_LE(0, fd);
    ::close(fd);
  }
};

TEST_F(DosNames, EachPartExactlyOrAsTheOneEntryEqualToItInAnyCase) {
  Folder("parts");
  File("parts/Header.src");
  File("parts/Menu.SRC");
  File("parts/MENU.src");
  Folder("parts/sub");
  File("parts/sub/Deep.src");
  File("Readme.TXT");
  File("caf\xc3\xa9.src");  // UTF-8 e-acute, which has no case here
  const struct {
    std::string name;
    Result result;
    std::string tried;
  } kCases[] = {
      {"PARTS\\HEADER.SRC", Result::kFound, "parts/Header.src"},
      {"parts\\MENU.src", Result::kFound, "parts/MENU.src"},           // exact among two
      {"parts\\menu.src", Result::kSeveralEntries, "parts/menu.src"},  // two in other case
      {"parts\\footer.src", Result::kNoEntry, "parts/footer.src"},
      {"NOPE\\HEADER.SRC", Result::kNoEntry, "NOPE/HEADER.SRC"},
      {"readme.txt", Result::kFound, "Readme.TXT"},
      {"Parts/Sub/deep.SRC", Result::kFound, "parts/sub/Deep.src"},
      // Empty parts and "." are skipped, ".." is kept as it is.
      {"parts\\\\.\\header.src\\", Result::kFound, "parts/Header.src"},
      {".\\PARTS\\SUB\\..\\..\\README.TXT", Result::kFound, "parts/sub/../../Readme.TXT"},
      {"..\\" + root_.substr(root_.rfind('/') + 1) + "\\readme.txt", Result::kFound,
       "../" + root_.substr(root_.rfind('/') + 1) + "/Readme.TXT"},
      // A leading separator starts at the root.
      {"\\" + root_.substr(1) + "\\PARTS\\header.src", Result::kFound,
       root_ + "/parts/Header.src"},
      // Only a to z have a case: other bytes are compared as they are.
      {"CAF\xc3\x89.SRC", Result::kNoEntry, "CAF\xc3\x89.SRC"},
      {"CAF\xc3\xa9.SRC", Result::kFound, "caf\xc3\xa9.src"},
      // A file is no folder to look in.
      {"readme.txt\\x", Result::kNoEntry, "Readme.TXT/x"},
      {"PARTS", Result::kFound, "parts"},
      {".\\", Result::kFound, "."},
      {std::string("parts\\header.src\0x", 18), Result::kNoEntry,
       std::string("parts\\header.src\0x", 18)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const DosNameLookup lookup = LookUpDosName(c.name);
    EXPECT_EQ(static_cast<int>(c.result), static_cast<int>(lookup.result));
    EXPECT_EQ(c.tried, lookup.name);
  }
}

}  // namespace
}  // namespace vorn
