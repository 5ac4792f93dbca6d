// A scratch folder for the tests of the POSIX file layer: made under /tmp, the working
// folder while the test runs, and removed afterwards, whatever modes the test left.
#ifndef VORN_TEXT_SCRATCH_FOLDER_TEST_SUPPORT_H_
#define VORN_TEXT_SCRATCH_FOLDER_TEST_SUPPORT_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "gtest/gtest.h"

namespace vorn {

class ScratchFolderTest : public testing::Test {
 protected:
  // pattern: the folder's name, ending in XXXXXX for mkdtemp.
  explicit ScratchFolderTest(std::string pattern) : root_(std::move(pattern)) {}

  void SetUp() override {
    ASSERT_NE(nullptr, ::mkdtemp(&root_[0]));
    char* const old = ::getcwd(nullptr, 0);
    ASSERT_NE(nullptr, old);
    old_cwd_ = old;
    ::free(old);
    ASSERT_EQ(0, ::chdir(root_.c_str()));
  }
  void TearDown() override {
    ASSERT_EQ(0, ::chdir(old_cwd_.c_str()));
    ASSERT_EQ(0, std::system(("chmod -R u+rwX '" + root_ + "'; rm -rf '" + root_ + "'").c_str()));
  }

  std::string root_;
  std::string old_cwd_;
};

}  // namespace vorn

#endif  // VORN_TEXT_SCRATCH_FOLDER_TEST_SUPPORT_H_
