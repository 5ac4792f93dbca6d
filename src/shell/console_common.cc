// The parts of the console that are the same on every system.
#include "shell/console.h"

#include <cstdlib>
#include <cstring>

#include "shell/console_out.h"
#include "text/os_file.h"

namespace vorn {
namespace {

// PC palette order (black, blue, green, cyan, red, magenta, brown, light grey) is not
// the ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiColourOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

class SystemConsoleOut : public ConsoleOut {
 public:
  int Write(std::string_view text) override { return ConsoleWriteText(text); }
  int LineEnd() override { return ConsoleWriteText(kConsoleLineEnd); }
};

}  // namespace

bool EnvironmentAllowsColours() {
  const char* const no_colour = std::getenv("NO_COLOR");
  if (no_colour != nullptr && no_colour[0] != '\0') return false;
  const char* const term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

std::string SgrForPcColour(int pc_colour, bool background) {
  const int ansi = kAnsiColourOfPc[pc_colour & 7];
  const bool bright = (pc_colour & 8) != 0;
  const int number = (background ? 40 : 30) + (bright ? 60 : 0) + ansi;
  return "\x1b[" + std::to_string(number) + "m";
}

TextReader& StandardInput() {
  static TextReader reader(StandardInputSource());
  return reader;
}

void StandardErrorWarnings::Take(const Warning& warning) {
  WriteErrorLine(FormatWarning(warning));
}

ConsoleOut& SystemConsole() {
  static SystemConsoleOut console;
  return console;
}

}  // namespace vorn
