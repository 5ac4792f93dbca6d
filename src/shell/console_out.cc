/*
 * Passes text and line ends on to the checked console functions through one shared object, made on
 * first use.
 */
#include "shell/console_out.h"

#include "shell/console.h"

namespace vorn {
namespace {

class SystemConsoleOut : public ConsoleOut {
 public:
  void Write(std::string_view text, IoSite site) override { ConsoleWrite(text, site); }
  void LineEnd(IoSite site) override { ConsoleLineEnd(site); }
};

}  // namespace

ConsoleOut& SystemConsole() {
  static SystemConsoleOut console;
  return console;
}

}  // namespace vorn
