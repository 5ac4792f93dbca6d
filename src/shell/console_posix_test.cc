#include <stdlib.h>

#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "shell/console.h"

namespace vorn {
namespace {

// Sets or removes an environment variable for one test, and puts it back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedVariable() { Set(old_); }

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

TEST(EnvironmentAllowsColours, NoColourSetAndNotEmptyOrADumbTerminal) {
  const std::optional<std::string> kUnset;
  const struct {
    std::optional<std::string> no_colour;
    std::optional<std::string> term;
    bool colours;
  } kCases[] = {
      {kUnset, std::string("xterm-256color"), true},
      {kUnset, kUnset, true},
      // An empty NO_COLOR asks for nothing; any other value, "0" too, asks for no colour.
      {std::string(""), std::string("xterm"), true},
      {std::string("1"), std::string("xterm"), false},
      {std::string("0"), std::string("xterm"), false},
      {kUnset, std::string("dumb"), false},
      // Only that exact name is the dumb terminal.
      {kUnset, std::string("Dumb"), true},
      {kUnset, std::string("dumb-ish"), true},
      {kUnset, std::string(""), true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("NO_COLOR=" + c.no_colour.value_or("(unset)") +
                 " TERM=" + c.term.value_or("(unset)"));
    ScopedVariable no_colour("NO_COLOR", c.no_colour);
    ScopedVariable term("TERM", c.term);
    EXPECT_EQ(c.colours, EnvironmentAllowsColours());
  }
}

}  // namespace
}  // namespace vorn
